#pragma once
// The controls of a plot window's toolbar, laid out left to right in rows as wide as the toolbar.
//
// A toolbar that is too narrow for its controls would hide the last ones behind an overflow
// button, whose pop-up row then covers the top of the plots and can part a label from its field.
// Here the controls wrap onto a further row instead and the toolbar grows to hold it: every
// control stays in view at any width. A label and its field are one item and never part; a
// separator at the start or end of a row is left out; a spacer sends what follows it to the right
// end of its row.

#include <QLayout>
#include <QList>
#include <QWidget>

class QLabel;

namespace kestrion {

class ToolbarFlow : public QWidget {
  Q_OBJECT

 public:
  explicit ToolbarFlow(QWidget* parent = nullptr);

  // Appends a control.
  void add(QWidget* widget);
  // Appends a label and its field, kept side by side in one item.
  void add_labelled(QLabel* label, QWidget* field);
  // Appends a thin vertical line between groups of controls.
  void add_separator();
  // What follows goes to the right end of its row.
  void add_spacer();
  // Puts `widget` in just before `before` (appended when `before` is not in the flow).
  void insert_before(QWidget* widget, QWidget* before);

  // Where the controls are, row by row: the row of each laid-out item, top to bottom from 0.
  int row_of(const QWidget* widget) const;
  int row_count() const;

  // The layout's own hint: one row's width and the height of the rows the current width needs
  // (a widget's default would take the height at the one-row width).
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// The layout of a ToolbarFlow: items in rows, wrapped at the width it is given.
class ToolbarFlowLayout : public QLayout {
 public:
  enum class Kind { Control, Separator, Spacer };

  explicit ToolbarFlowLayout(QWidget* parent);
  ~ToolbarFlowLayout() override;

  void add_entry(QLayoutItem* item, Kind kind, int index = -1);
  int index_of_widget(const QWidget* widget) const;
  int row_of(const QWidget* widget) const;
  int row_count() const { return rows_; }

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(entries_.size()); }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  void setGeometry(const QRect& rect) override;
  void invalidate() override;

 private:
  struct Entry {
    QLayoutItem* item = nullptr;
    Kind kind = Kind::Control;
  };
  // Lays the items out in `rect`; moves them only when `apply`. Returns the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<Entry> entries_;
  mutable int rows_ = 0;
  mutable QList<int> item_rows_;
  mutable int cached_width_ = -1;
  mutable int cached_height_ = 0;
};

}  // namespace kestrion
