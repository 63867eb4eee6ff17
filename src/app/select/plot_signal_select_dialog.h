#pragma once
// The dialog in which the user picks the waveforms of a plot and their order: every open file with
// its channels, ticked one by one or a file at a time, numbered in the order they were ticked, up
// to a fixed number of channels across all files.

#include <QDialog>
#include <QString>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/signal_io/plot_channel.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kestrion {

class VisibleCheckBox;

class PlotSignalSelectDialog : public QDialog {
  Q_OBJECT

 public:
  using FileChannels = std::pair<QString, std::vector<PlotChannel>>;  // file label, its channels

  // One file of the list: its box and its channel boxes in row order.
  struct FileEntry {
    VisibleCheckBox* box = nullptr;
    std::vector<VisibleCheckBox*> channel_boxes;
  };
  // One channel of the list: its box, its record, the label showing its place in the order and
  // the index of its file in file_boxes().
  struct ChannelEntry {
    VisibleCheckBox* box = nullptr;
    PlotChannel channel;
    QLabel* order_label = nullptr;
    std::size_t file_index = 0;
  };

  // `plot_title` is the plot command's label without mnemonic marks; a `max_signals` below 1
  // counts as 1. The first rows are made here, any further ones a batch at a time from the event
  // loop, so that a list of thousands of channels opens at once and stays responsive.
  PlotSignalSelectDialog(QWidget* parent, const QString& plot_title,
                         std::vector<FileChannels> channels_by_file, int max_signals);

  // The chosen channels in the order they were ticked (the plot's top first).
  std::vector<PlotChannel> selected_channels() const;

  int max_signals() const { return _max_signals; }
  // The rows made so far, in list order; complete once rows_pending() is false.
  const std::vector<FileEntry>& file_boxes() const { return _file_boxes; }
  const std::vector<ChannelEntry>& channel_boxes() const { return _channel_boxes; }
  bool rows_pending() const { return _next_row < _rows.size(); }
  QLabel* count_label() const { return _count; }
  QPushButton* plot_button() const { return _ok; }

 private:
  // A row still to be made: its file and its channel, or FILE_ROW for the file's own row.
  struct PendingRow {
    std::size_t file_index;
    std::size_t channel_index;
  };
  static constexpr std::size_t FILE_ROW = static_cast<std::size_t>(-1);

  // One row of the list; channel rows also have an order label.
  struct Row {
    QWidget* widget = nullptr;
    VisibleCheckBox* box = nullptr;
    QLabel* order_label = nullptr;
  };
  Row _make_row(QVBoxLayout* batch, bool is_file, const QString& name, const QString& count_text,
                const QString& type_text, const QString& tooltip);
  // Makes up to `count` more rows as one batch at the end of the list and schedules the next
  // batch while rows remain.
  void _build_rows(std::size_t count);
  void _add_file_row(QVBoxLayout* batch, std::size_t file_index);
  void _add_channel_row(QVBoxLayout* batch, std::size_t file_index, std::size_t channel_index);

  void _on_channel_clicked(VisibleCheckBox* box);
  void _on_file_clicked(std::size_t file_index);
  void _update_count();
  void _sync_file_box(std::size_t file_index);

  int _max_signals;
  std::vector<VisibleCheckBox*> _selection_order;
  std::vector<FileEntry> _file_boxes;
  std::vector<ChannelEntry> _channel_boxes;
  // Channel box → its index in _channel_boxes, so a click costs nothing per row of the list.
  std::unordered_map<const VisibleCheckBox*, std::size_t> _channel_index;
  // The order labels that currently show a number, cleared again at the next count update.
  std::vector<QLabel*> _numbered_labels;
  bool _updating = false;
  QLabel* _count = nullptr;
  QPushButton* _ok = nullptr;

  std::vector<FileChannels> _files;  // the given channels, moved into the rows as they are made
  std::vector<PendingRow> _rows;     // every row of the list in order
  std::size_t _next_row = 0;         // the first row not made yet
  QWidget* _list = nullptr;
};

}  // namespace kestrion
