#include "app/plot/toolbar_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace kestrion {
namespace {

// Between items of a row and between rows, as the toolbar's style sheet spaces its items.
constexpr int ITEM_SPACING = 6;
constexpr int ROW_SPACING = 6;

// A separator: a one-pixel vertical line with room on either side.
class FlowSeparator : public QWidget {
 public:
  explicit FlowSeparator(QWidget* parent) : QWidget(parent) {
    setFixedWidth(9);
    setMinimumHeight(24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override { return {9, 24}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(width() / 2, 4, 1, std::max(0, height() - 8)), QColor(0x4d, 0x6a, 0x84));
  }
};

// The width and height an item is laid out at.
QSize item_size(const QLayoutItem* item) {
  return item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize());
}

}  // namespace

// ---- ToolbarFlowLayout -----------------------------------------------------------------------

ToolbarFlowLayout::ToolbarFlowLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(ITEM_SPACING);
}

ToolbarFlowLayout::~ToolbarFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void ToolbarFlowLayout::add_entry(QLayoutItem* item, Kind kind, int index) {
  const Entry entry{item, kind};
  if (index < 0 || index > entries_.size()) {
    entries_.append(entry);
  } else {
    entries_.insert(index, entry);
  }
  invalidate();
}

void ToolbarFlowLayout::addItem(QLayoutItem* item) { add_entry(item, Kind::Control); }

QLayoutItem* ToolbarFlowLayout::itemAt(int index) const {
  return index >= 0 && index < entries_.size() ? entries_.at(index).item : nullptr;
}

QLayoutItem* ToolbarFlowLayout::takeAt(int index) {
  if (index < 0 || index >= entries_.size()) return nullptr;
  QLayoutItem* item = entries_.takeAt(index).item;
  invalidate();
  return item;
}

int ToolbarFlowLayout::index_of_widget(const QWidget* widget) const {
  for (int i = 0; i < entries_.size(); ++i) {
    if (entries_.at(i).item->widget() == widget) return i;
  }
  return -1;
}

int ToolbarFlowLayout::row_of(const QWidget* widget) const {
  for (int i = 0; i < entries_.size(); ++i) {
    const QWidget* w = entries_.at(i).item->widget();
    if (w == widget || (w != nullptr && widget != nullptr && w->isAncestorOf(widget))) {
      return i < item_rows_.size() ? item_rows_.at(i) : -1;
    }
  }
  return -1;
}

void ToolbarFlowLayout::invalidate() {
  cached_width_ = -1;
  QLayout::invalidate();
}

int ToolbarFlowLayout::arrange(const QRect& rect, bool apply) const {
  const int width = std::max(1, rect.width());
  // Rows of entry indices; a separator that would start a row is dropped, one that ends a row is
  // dropped below.
  QList<QList<int>> rows(1);
  QList<int> row_of_entry(entries_.size(), -1);
  int x = 0;
  int first_spacer = -1;
  for (int i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_.at(i);
    if (e.kind == Kind::Spacer) {
      if (first_spacer < 0) first_spacer = i;
      continue;
    }
    // A separator is hidden here when left out, so its own visibility does not count.
    if (e.kind != Kind::Separator && e.item->isEmpty()) continue;
    const int w = item_size(e.item).width();
    QList<int>& row = rows.last();
    const int at = row.isEmpty() ? 0 : x + ITEM_SPACING;
    if (!row.isEmpty() && at + w > width) {
      if (e.kind == Kind::Separator) {
        rows.append(QList<int>());
        x = 0;
        continue;
      }
      rows.append(QList<int>{i});
      x = w;
      continue;
    }
    if (row.isEmpty() && e.kind == Kind::Separator) continue;
    row.append(i);
    x = at + w;
  }
  int y = rect.top();
  int row_number = 0;
  for (QList<int>& row : rows) {
    while (!row.isEmpty() && entries_.at(row.last()).kind == Kind::Separator) row.removeLast();
    if (row.isEmpty()) continue;
    int height = 0, used = 0;
    for (const int i : row) {
      const QSize size = item_size(entries_.at(i).item);
      height = std::max(height, size.height());
      used += (used == 0 ? 0 : ITEM_SPACING) + size.width();
    }
    // What comes after the spacer is pushed to the right end of the row.
    const int free = std::max(0, width - used);
    int left = rect.left();
    for (const int i : row) {
      QLayoutItem* item = entries_.at(i).item;
      const QSize size = item_size(item);
      const int shift = first_spacer >= 0 && i > first_spacer ? free : 0;
      if (apply) {
        item->setGeometry(
            QRect(left + shift, y + (height - size.height()) / 2, size.width(), size.height()));
      }
      row_of_entry[i] = row_number;
      left += size.width() + ITEM_SPACING;
    }
    y += height + ROW_SPACING;
    ++row_number;
  }
  if (apply) {
    // Separators that fell at the start or the end of a row are hidden.
    for (int i = 0; i < entries_.size(); ++i) {
      QWidget* separator = entries_.at(i).item->widget();
      const bool placed = row_of_entry[i] >= 0;
      if (entries_.at(i).kind == Kind::Separator && separator->isHidden() == placed) {
        separator->setHidden(!placed);
      }
    }
    rows_ = row_number;
    item_rows_ = row_of_entry;
  }
  return row_number == 0 ? 0 : y - ROW_SPACING - rect.top();
}

int ToolbarFlowLayout::heightForWidth(int width) const {
  if (width != cached_width_) {
    cached_height_ = arrange(QRect(0, 0, width, 0), false);
    cached_width_ = width;
  }
  return cached_height_;
}

QSize ToolbarFlowLayout::sizeHint() const {
  // One row as wide as all items; as high as the rows the current width needs.
  int width = 0;
  for (const Entry& e : entries_) {
    if (e.kind == Kind::Spacer || e.item->isEmpty()) continue;
    width += (width == 0 ? 0 : ITEM_SPACING) + item_size(e.item).width();
  }
  const int laid_out = geometry().width();
  return {width, heightForWidth(laid_out > 0 ? laid_out : width)};
}

QSize ToolbarFlowLayout::minimumSize() const {
  // As narrow as the widest item, and one row high: the rows a width needs come with the size
  // hint, and must not hold a window up at the height of some passing, narrower layout.
  QSize least(0, 0);
  for (const Entry& e : entries_) {
    if (e.kind == Kind::Spacer || e.item->isEmpty()) continue;
    least = least.expandedTo(item_size(e.item));
  }
  return least;
}

void ToolbarFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// ---- ToolbarFlow -----------------------------------------------------------------------------

ToolbarFlow::ToolbarFlow(QWidget* parent) : QWidget(parent) {
  new ToolbarFlowLayout(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

static ToolbarFlowLayout* flow_layout(const ToolbarFlow* flow) {
  return static_cast<ToolbarFlowLayout*>(flow->layout());
}

void ToolbarFlow::add(QWidget* widget) {
  widget->setParent(this);
  flow_layout(this)->add_entry(new QWidgetItem(widget), ToolbarFlowLayout::Kind::Control);
}

void ToolbarFlow::add_labelled(QLabel* label, QWidget* field) {
  auto* pair = new QWidget(this);
  auto* row = new QHBoxLayout(pair);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ITEM_SPACING);
  row->addWidget(label);
  row->addWidget(field);
  add(pair);
}

void ToolbarFlow::add_separator() {
  flow_layout(this)->add_entry(new QWidgetItem(new FlowSeparator(this)),
                               ToolbarFlowLayout::Kind::Separator);
}

void ToolbarFlow::add_spacer() {
  flow_layout(this)->add_entry(new QSpacerItem(0, 0), ToolbarFlowLayout::Kind::Spacer);
}

void ToolbarFlow::insert_before(QWidget* widget, QWidget* before) {
  widget->setParent(this);
  ToolbarFlowLayout* layout = flow_layout(this);
  layout->add_entry(new QWidgetItem(widget), ToolbarFlowLayout::Kind::Control,
                    layout->index_of_widget(before));
}

int ToolbarFlow::row_of(const QWidget* widget) const { return flow_layout(this)->row_of(widget); }

QSize ToolbarFlow::sizeHint() const { return flow_layout(this)->sizeHint(); }

int ToolbarFlow::row_count() const { return flow_layout(this)->row_count(); }

void ToolbarFlow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width may need another number of rows: the toolbar asks again for the height.
  if (flow_layout(this)->heightForWidth(width()) != height()) updateGeometry();
}

}  // namespace kestrion
