#pragma once
// A layout that places its items left to right in their size hints and starts a new row where
// the next item would pass the right edge: a row of swatches that wraps in a narrow window.

#include <QLayout>
#include <QList>

namespace kestrion {

class FlowLayout : public QLayout {
 public:
  // `spacing` between items, both across and between rows.
  explicit FlowLayout(QWidget* parent = nullptr, int spacing = 4);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // One row's worth: every item side by side.
  QSize sizeHint() const override;
  // As narrow as the widest item.
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (only measures unless `apply`); returns the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
};

}  // namespace kestrion
