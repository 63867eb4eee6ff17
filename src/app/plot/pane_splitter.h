#pragma once
// The vertical splitter of a stack of plots. It shares its height out so that every plot gets the
// same height of data area: the plot whose axis labels sit below its data (the bottom one) is
// taller by their room, where an even share would squeeze its data away in a short window. Once
// the user moves a handle, the heights are the user's and a resize shares the change out as a
// splitter does.

#include <QSplitter>

namespace kestrion {

class PaneSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit PaneSplitter(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void share_evenly();
  bool sized_by_user_ = false;
};

}  // namespace kestrion
