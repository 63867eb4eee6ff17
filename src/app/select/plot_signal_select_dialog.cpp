/*
 * Builds a modal list of files and their channels and keeps an ordered, limited selection of those
 * channels. The constructor flattens the given files into a row plan, makes the first batch of
 * rows and leaves the rest to zero-delay timers. A click first makes whatever rows are still
 * waiting, then changes the selection order, then derives the file's box from its channel boxes
 * and last renumbers the labels. The selection holds box pointers, which an index maps to the
 * channel records handed out as the result.
 */
#include "app/select/plot_signal_select_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/select/visible_check_box.h"

namespace kestrion {

namespace {

constexpr int NAME_POINT_SIZE = 13;
// Rows made before the dialog opens (more than a screen shows), and per later event-loop turn.
constexpr std::size_t FIRST_ROWS = 100;
constexpr std::size_t ROW_BATCH = 100;
constexpr int ROW_SPACING = 4;

// A plain-text label: file and channel names come from the files and may look like markup.
QLabel* plain_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString signal_count_text(std::size_t k) {
  return QString("%1 %2").arg(k).arg(k == 1 ? "signal" : "signals");
}

}  // namespace

// The rows are made near the end because they need the list's layout and the moved-in channels;
// the closing count update needs the count label and the Plot button to exist.
PlotSignalSelectDialog::PlotSignalSelectDialog(QWidget* parent, const QString& plot_title,
                                               std::vector<FileChannels> channels_by_file,
                                               int max_signals)
    : QDialog(parent), _max_signals(std::max(1, max_signals)) {
  setWindowTitle(QString::fromUtf8("Plot \u2014 ") + plot_title);
  setModal(true);
  resize(860, 580);

  // The label is rich text for its bold parts, so the title is escaped to keep characters such as
  // an ampersand literal.
  auto* instructions = new QLabel(
      QString("Check the box next to each signal you want to plot. You can choose up to %1 for "
              "<b>%2</b>. Signals are plotted in the order you select them (<b>1</b> at the top).")
          .arg(_max_signals)
          .arg(plot_title.toHtmlEscaped()),
      this);
  instructions->setTextFormat(Qt::RichText);
  instructions->setWordWrap(true);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::StyledPanel);
  _list = new QWidget(scroll);
  _list->setObjectName("plotSignalList");
  auto* list_layout = new QVBoxLayout(_list);
  list_layout->setContentsMargins(8, 8, 8, 8);
  list_layout->setSpacing(ROW_SPACING);
  list_layout->addStretch();  // rows are inserted above it
  scroll->setWidget(_list);

  _count = new QLabel(this);
  _count->setObjectName("plotSelectionCount");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  _ok = buttons->button(QDialogButtonBox::Ok);
  _ok->setText("Plot");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(instructions);
  layout->addWidget(scroll, 1);
  layout->addWidget(_count);
  layout->addWidget(buttons);

  _files = std::move(channels_by_file);
  std::size_t channel_count = 0;
  for (std::size_t f = 0; f < _files.size(); ++f) {
    // A file's own row precedes its channel rows: files with 2 and 0 channels give (0, FILE_ROW),
    // (0, 0), (0, 1), (1, FILE_ROW).
    _rows.push_back({f, FILE_ROW});
    for (std::size_t c = 0; c < _files[f].second.size(); ++c) _rows.push_back({f, c});
    channel_count += _files[f].second.size();
  }
  _file_boxes.reserve(_files.size());
  _channel_boxes.reserve(channel_count);
  _channel_index.reserve(channel_count);
  _build_rows(FIRST_ROWS);

  _update_count();
}

void PlotSignalSelectDialog::_build_rows(std::size_t count) {
  // A timer may fire after a click has already made the remaining rows; it then ends here and adds
  // no empty batch.
  if (!rows_pending()) return;
  // A batch is filled while it has no parent and then joins the list as one widget: rows added
  // one by one to a shown list would each lay out the whole list again.
  auto* batch = new QWidget;
  auto* batch_layout = new QVBoxLayout(batch);
  batch_layout->setContentsMargins(0, 0, 0, 0);
  batch_layout->setSpacing(ROW_SPACING);
  // Capping by the rows left keeps a large count in range: with 250 rows the batches end at 100,
  // 200 and 250, while a click after the first batch goes straight from 100 to 250.
  const std::size_t end = _next_row + std::min(count, _rows.size() - _next_row);
  for (; _next_row < end; ++_next_row) {
    const PendingRow row = _rows[_next_row];
    if (row.channel_index == FILE_ROW) {
      _add_file_row(batch_layout, row.file_index);
    } else {
      _add_channel_row(batch_layout, row.file_index, row.channel_index);
    }
  }
  auto* list_layout = static_cast<QVBoxLayout*>(_list->layout());
  // The stretch has to stay the last item, so a batch goes in just before it and after the earlier
  // batches; the insertion also gives the batch its parent.
  list_layout->insertWidget(list_layout->count() - 1, batch);
  // Passing this as the context drops the call if the dialog is destroyed first.
  if (rows_pending()) QTimer::singleShot(0, this, [this] { _build_rows(ROW_BATCH); });
}

// Must run in file order and before the file's channel rows: the new entry's position has to equal
// file_index, and the tooltip reads the first channel's path before that record is moved out.
void PlotSignalSelectDialog::_add_file_row(QVBoxLayout* batch, std::size_t file_index) {
  const auto& [label, channels] = _files[file_index];
  const QString tooltip =
      channels.empty() ? label : QString::fromStdString(channels.front().path.string());
  const Row row =
      _make_row(batch, true, label, signal_count_text(channels.size()), QString(), tooltip);
  row.box->setEnabled(!channels.empty());
  if (!channels.empty()) {
    connect(row.box, &QAbstractButton::clicked, this,
            [this, file_index] { _on_file_clicked(file_index); });
  }
  FileEntry& entry = _file_boxes.emplace_back();
  entry.box = row.box;
  entry.channel_boxes.reserve(channels.size());
}

void PlotSignalSelectDialog::_add_channel_row(QVBoxLayout* batch, std::size_t file_index,
                                              std::size_t channel_index) {
  PlotChannel& channel = _files[file_index].second[channel_index];
  const QString name = QString::fromStdString(channel.name);
  const Row row = _make_row(batch, false, "    " + name, QString::number(channel.n_samples),
                            QString::fromStdString(channel.dtype),
                            QString::fromStdString(channel.file_name) + "  /  " + name);
  VisibleCheckBox* box = row.box;
  connect(box, &QAbstractButton::clicked, this, [this, box] { _on_channel_clicked(box); });
  _file_boxes[file_index].channel_boxes.push_back(box);
  // The index is taken before the push, so it is the position the new entry is about to get. The
  // push moves the record out of _files, so the row's texts have to be built earlier.
  _channel_index.emplace(box, _channel_boxes.size());
  _channel_boxes.push_back({box, std::move(channel), row.order_label, file_index});
}

PlotSignalSelectDialog::Row PlotSignalSelectDialog::_make_row(QVBoxLayout* batch, bool is_file,
                                                              const QString& name,
                                                              const QString& count_text,
                                                              const QString& type_text,
                                                              const QString& tooltip) {
  Row row;
  row.widget = new QWidget(batch->parentWidget());
  row.widget->setObjectName("plotSignalRow");
  row.widget->setToolTip(tooltip);
  auto* layout = new QHBoxLayout(row.widget);
  layout->setContentsMargins(6, 6, 10, 6);
  layout->setSpacing(10);

  row.box = new VisibleCheckBox(row.widget);
  row.box->setToolTip("Select this signal to plot");
  layout->addWidget(row.box);

  QLabel* name_label = plain_label(name, row.widget);
  name_label->setObjectName("plotSignalName");
  QFont font = name_label->font();
  font.setPointSize(NAME_POINT_SIZE);
  font.setBold(is_file);
  name_label->setFont(font);
  name_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout->addWidget(name_label, 1);

  if (!is_file) {
    row.order_label = new QLabel(row.widget);
    row.order_label->setObjectName("plotSignalOrder");
    row.order_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.order_label->setMinimumWidth(28);
    row.order_label->setToolTip("Selection order (plotted from top to bottom)");
    layout->addWidget(row.order_label);
  }

  QLabel* count_label = plain_label(count_text, row.widget);
  count_label->setMinimumWidth(110);
  count_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(count_label);

  QLabel* type_label = plain_label(type_text, row.widget);
  type_label->setMinimumWidth(90);
  layout->addWidget(type_label);

  batch->addWidget(row.widget);
  return row;
}

// The records are copied, so the dialog keeps its own. The lookup finds every selected box,
// because a box is indexed when its row is made, before a click can select it.
std::vector<PlotChannel> PlotSignalSelectDialog::selected_channels() const {
  std::vector<PlotChannel> out;
  out.reserve(_selection_order.size());
  for (const VisibleCheckBox* box : _selection_order) {
    out.push_back(_channel_boxes[_channel_index.at(box)].channel);
  }
  return out;
}

// The clicked signal arrives after the button has changed its state, so isChecked() is what the
// user just asked for.
void PlotSignalSelectDialog::_on_channel_clicked(VisibleCheckBox* box) {
  if (_updating) return;
  const QScopedValueRollback<bool> guard(_updating, true);
  _build_rows(_rows.size());  // the file box is derived from all of the file's channels
  const auto in_order = std::find(_selection_order.begin(), _selection_order.end(), box);
  if (box->isChecked()) {
    if (in_order == _selection_order.end()) {
      // The limit counts channels across files. At 16 of 16 a further tick is taken back and the
      // order stays as it was, while unticking still works.
      if (std::ssize(_selection_order) >= _max_signals) {
        box->setChecked(false);
      } else {
        _selection_order.push_back(box);
      }
    }
  } else if (in_order != _selection_order.end()) {
    _selection_order.erase(in_order);
  }
  _sync_file_box(_channel_boxes[_channel_index.at(box)].file_index);
  _update_count();
}

// The channel boxes decide, not the file box's own new state: if at least one is ticked the click
// clears the file, otherwise it ticks channels in row order.
void PlotSignalSelectDialog::_on_file_clicked(std::size_t file_index) {
  if (_updating) return;
  const QScopedValueRollback<bool> guard(_updating, true);
  _build_rows(_rows.size());
  const std::vector<VisibleCheckBox*>& boxes = _file_boxes[file_index].channel_boxes;
  const bool any_checked =
      std::any_of(boxes.begin(), boxes.end(), [](const auto* box) { return box->isChecked(); });
  if (any_checked) {
    for (VisibleCheckBox* box : boxes) box->setChecked(false);
    // Drops only this file's channels; the others keep their relative order and close the gaps.
    std::erase_if(_selection_order, [&](const VisibleCheckBox* box) {
      return _channel_boxes[_channel_index.at(box)].file_index == file_index;
    });
  } else {
    for (VisibleCheckBox* box : boxes) {
      // With a limit of 16 and 14 chosen in other files, a file of 5 gets its first 2 ticked and
      // its box ends up partially checked.
      if (std::ssize(_selection_order) >= _max_signals) break;
      _selection_order.push_back(box);
      box->setChecked(true);
    }
  }
  _sync_file_box(file_index);
  _update_count();
}

void PlotSignalSelectDialog::_update_count() {
  _count->setText(QString("Selected: %1 / %2").arg(_selection_order.size()).arg(_max_signals));
  _ok->setEnabled(!_selection_order.empty());
  // Only labels that showed a number can be stale, so the cost follows the selection, not the
  // length of the list.
  for (QLabel* label : _numbered_labels) label->clear();
  _numbered_labels.clear();
  // Numbering restarts from 1, so after unticking the first of three the others go from 2 and 3 to
  // 1 and 2. The clearing has to come first, since the same labels may be numbered again here.
  for (std::size_t i = 0; i < _selection_order.size(); ++i) {
    QLabel* label = _channel_boxes[_channel_index.at(_selection_order[i])].order_label;
    label->setText(QString::number(i + 1));
    _numbered_labels.push_back(label);
  }
}

void PlotSignalSelectDialog::_sync_file_box(std::size_t file_index) {
  const FileEntry& entry = _file_boxes[file_index];
  if (entry.channel_boxes.empty()) return;
  const auto checked = std::count_if(entry.channel_boxes.begin(), entry.channel_boxes.end(),
                                     [](const auto* box) { return box->isChecked(); });
  // Of 3 channels, 0 ticked gives unchecked, 3 gives checked, and 1 or 2 give partially checked.
  // This overwrites the state the click itself gave the file box.
  const Qt::CheckState state = checked == 0                                 ? Qt::Unchecked
                               : checked == std::ssize(entry.channel_boxes) ? Qt::Checked
                                                                            : Qt::PartiallyChecked;
  const QSignalBlocker blocker(entry.box);
  entry.box->setCheckState(state);
}

}  // namespace kestrion
