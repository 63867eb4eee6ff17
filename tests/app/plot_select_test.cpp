// The plot signal selection dialog: how clicks and Space presses on its boxes build the ordered
// selection, what it shows, and how its hand-painted check box looks in each state.

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include "app/select/plot_signal_select_dialog.h"
#include "app/select/visible_check_box.h"

using kestrion::PlotChannel;
using kestrion::PlotSignalSelectDialog;
using kestrion::VisibleCheckBox;

// Feeds made-up files to the plot selection dialog, presses its boxes with simulated mouse and key
// events, and compares the selection, labels and box states with expected values. Presses and
// outcomes are written as short tokens: box_of turns a token into the widget to press and
// channel_name into the name files_of gave that channel, so the three helpers must agree on the
// numbering. Each test builds its own dialog or box, and no state passes from one to the next. The
// last tests leave the dialog out and look at a single VisibleCheckBox, first its state rules and
// then its painted pixels.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Channel j of file i is named "f{i}c{j}" in "/data/f{i}.sig".
std::vector<PlotSignalSelectDialog::FileChannels> files_of(const std::vector<int>& counts) {
  // The position in counts is the file index used in names and tokens, so {2, 0, 1} gives f0 with
  // f0c0 and f0c1, f1 with an empty channel list, and f2 with f2c0.
  std::vector<PlotSignalSelectDialog::FileChannels> files;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const std::string file_name = "f" + std::to_string(i) + ".sig";
    std::vector<PlotChannel> channels;
    for (int j = 0; j < counts[i]; ++j) {
      PlotChannel channel;
      channel.path = "/data/" + file_name;
      channel.file_name = file_name;
      channel.name = "f" + std::to_string(i) + "c" + std::to_string(j);
      // The sample count differs from channel to channel, so a row's text also tells which channel
      // it shows: channel 1 has 1001 samples, the number textsNamesAndTooltips looks for.
      channel.n_samples = 1000 + j;
      channel.dtype = "float64";
      channels.push_back(std::move(channel));
    }
    files.emplace_back(QString::fromStdString(file_name), std::move(channels));
  }
  return files;
}

// Clicks with the mouse, or gives the box focus and presses Space.
void press(VisibleCheckBox* box, bool keyboard) {
  if (keyboard) {
    // Space acts on the widget that has the focus, so the box takes it before the key is sent.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
  } else {
    // With no position given, QTest clicks the centre of the widget.
    QTest::mouseClick(box, Qt::LeftButton);
  }
}

// "F1" is file 1's box, "1.3" channel 3 of file 1.
VisibleCheckBox* box_of(const PlotSignalSelectDialog& dialog, const QString& token) {
  // Everything after the F is the index into file_boxes(), so "F12" means file 12. A token without
  // the F must have a number on each side of a dot, because both parts are read below without a
  // check.
  if (token.startsWith('F')) return dialog.file_boxes().at(token.mid(1).toInt()).box;
  const QStringList parts = token.split('.');
  return dialog.file_boxes().at(parts[0].toInt()).channel_boxes.at(parts[1].toInt());
}

// Repeats the naming scheme of files_of, so "1.3" becomes "f1c3"; change the two together. It
// takes channel tokens only, since a file token has no dot and therefore no second part.
QString channel_name(const QString& token) {
  const QStringList parts = token.split('.');
  return "f" + parts[0] + "c" + parts[1];
}

// One letter per file box: '-' unchecked, 'P' partially checked, 'C' checked.
QString file_states(const PlotSignalSelectDialog& dialog) {
  QString out;
  for (const auto& file : dialog.file_boxes()) {
    const Qt::CheckState state = file.box->checkState();
    // Letters follow file order, so "C-C" says that the first and third file are fully selected
    // and the second has nothing selected, as is also the case for a file with no channels.
    out += state == Qt::Checked ? 'C' : state == Qt::PartiallyChecked ? 'P' : '-';
  }
  return out;
}

// The texts of a row's labels, left to right.
QStringList row_texts(const VisibleCheckBox* box) {
  QStringList out;
  QLayout* layout = box->parentWidget()->layout();
  for (int i = 0; i < layout->count(); ++i) {
    // The cast gives null for the check box and for items without a widget, so these are skipped.
    // A label with no text still adds an empty string, which is why expected rows contain "" where
    // a column is blank.
    if (auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget())) out << label->text();
  }
  return out;
}

}  // namespace

// QTest runs each private slot as a test. A slot whose name ends in _data is no test itself: it
// fills the table for the slot of the same name, which then runs once per row.
class PlotSelectTest : public QObject {
  Q_OBJECT

 private slots:
  // Each script of presses ends in an expected selection (channel tokens in order) and expected
  // file box states; every script runs once with the mouse and once with Space.
  void pressesBuildTheOrderedSelection_data() {
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<std::vector<int>>("counts");
    QTest::addColumn<int>("max");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("states");
    // The maximum passed to the dialog and the limit shown in its count label are separate columns
    // because they differ for 0 and negative values, where the label must show 1.
    QTest::addColumn<int>("limit");

    // Holds one script without the input device, so that the loop at the end can add it for both
    // the mouse and the keyboard.
    struct Case {
      const char* name;
      std::vector<int> counts;
      int max;
      QStringList presses, order;
      QString states;
      int limit;
    };
    const QStringList first_eight{"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7"};
    // To read a row, take "limit counts across files": F0 selects all 6 channels of the first
    // file, 1.0 and 1.1 fill places 7 and 8, and 1.2 is refused at the limit of 8, which leaves
    // the first file C and the second P. In "partial file box clears it and the others close up"
    // the order before the last press is 1.0, 0.1, 1.2; F0 finds its file partly selected and
    // removes 0.1, so 1.2 moves from third to second place.
    const std::vector<Case> cases{
        {"nothing pressed", {2}, 8, {}, {}, "-", 8},
        {"file box takes the first 8 of 12", {12}, 8, {"F0"}, first_eight, "P", 8},
        {"ninth channel refused", {12}, 8, {"F0", "0.8"}, first_eight, "P", 8},
        {"limit counts across files",
         {6, 4},
         8,
         {"F0", "1.0", "1.1", "1.2"},
         {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "1.0", "1.1"},
         "CP",
         8},
        {"file box stops where other files filled the order",
         {2, 3},
         3,
         {"0.0", "F1"},
         {"0.0", "1.0", "1.1"},
         "PP",
         3},
        {"partial file box clears it and the others close up",
         {3, 3},
         8,
         {"1.0", "0.1", "1.2", "F0"},
         {"1.0", "1.2"},
         "-P",
         8},
        {"full file box clears it", {2, 3}, 8, {"F0", "F1", "F0"}, {"1.0", "1.1", "1.2"}, "-C", 8},
        {"C A B then A unchecked", {3}, 8, {"0.2", "0.0", "0.1", "0.0"}, {"0.2", "0.1"}, "P", 8},
        {"partly selected file is cleared, not completed", {3}, 8, {"0.1", "F0"}, {}, "-", 8},
        {"unchecking the last channel empties the order", {2}, 8, {"0.1", "0.1"}, {}, "-", 8},
        {"a channel ticked again goes to the end",
         {3},
         8,
         {"F0", "0.1", "0.1"},
         {"0.0", "0.2", "0.1"},
         "C",
         8},
        {"file box at exactly the limit", {3}, 3, {"F0"}, {"0.0", "0.1", "0.2"}, "C", 3},
        {"file without channels ignores presses",
         {2, 0, 1},
         8,
         {"F0", "F1", "F2"},
         {"0.0", "0.1", "2.0"},
         "C-C",
         8},
        {"maximum 0 counts as 1", {3}, 0, {"0.0", "0.1"}, {"0.0"}, "P", 1},
        {"negative maximum counts as 1", {3}, -4, {"F0"}, {"0.0"}, "P", 1},
    };
    for (const bool keyboard : {false, true}) {
      for (const Case& c : cases) {
        // The device is part of the row name, so a failure tells which of the two runs of a script
        // went wrong.
        QTest::addRow("%s, %s", keyboard ? "space" : "mouse", c.name)
            << keyboard << c.counts << c.max << c.presses << c.order << c.states << c.limit;
      }
    }
  }

  void pressesBuildTheOrderedSelection() {
    QFETCH(bool, keyboard);
    QFETCH(std::vector<int>, counts);
    QFETCH(int, max);
    QFETCH(QStringList, presses);
    QFETCH(QStringList, order);
    QFETCH(QString, states);
    QFETCH(int, limit);

    PlotSignalSelectDialog dialog(nullptr, "Time domain", files_of(counts), max);
    dialog.show();
    // The presses start only once the window is on screen; if it does not appear in time, the test
    // stops here.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (const QString& token : presses) press(box_of(dialog, token), keyboard);

    QStringList selected;
    for (const PlotChannel& channel : dialog.selected_channels()) {
      selected << QString::fromStdString(channel.name);
    }
    QStringList expected;
    for (const QString& token : order) expected << channel_name(token);
    QCOMPARE(selected, expected);

    // Goes through every channel, not just the selected ones, so a stale tick or number on a
    // deselected row is caught too. For the order 0.2, 0.1 the label of f0c2 must read 1, that of
    // f0c1 must read 2 and that of f0c0 must be empty.
    for (const auto& entry : dialog.channel_boxes()) {
      const QString name = QString::fromStdString(entry.channel.name);
      // The index is -1 for a channel outside the selection, and this one value decides both the
      // expected tick and the expected label; shown numbers start at 1, hence the + 1 below.
      const qsizetype position = expected.indexOf(name);
      QCOMPARE(entry.box->checkState(), position >= 0 ? Qt::Checked : Qt::Unchecked);
      QCOMPARE(entry.order_label->text(), position >= 0 ? QString::number(position + 1) : "");
    }
    QCOMPARE(file_states(dialog), states);
    // The label is compared with the limit column, not with the maximum given to the constructor.
    QCOMPARE(dialog.count_label()->text(),
             QString("Selected: %1 / %2").arg(expected.size()).arg(limit));
    QCOMPARE(dialog.plot_button()->isEnabled(), !expected.isEmpty());
  }

  void textsNamesAndTooltips() {
    // The counts 2, 0 and 1 cover the plural, the empty file and the singular form of the signal
    // count.
    auto files = files_of({2, 0, 1});
    // Replaces the label of the file without channels, so that its row text and its tooltip can be
    // told from the plain file names of the others.
    files[1].first = "empty.sig  \u2014  /elsewhere";
    PlotSignalSelectDialog dialog(nullptr, QString::fromUtf8("Time \u2013 frequency magnitude"),
                                  std::move(files), 8);
    QCOMPARE(dialog.windowTitle(),
             QString::fromUtf8("Plot \u2014 Time \u2013 frequency magnitude"));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.size(), QSize(860, 580));
    QCOMPARE(dialog.plot_button()->text(), QString("Plot"));
    QVERIFY(!dialog.plot_button()->isEnabled());
    QCOMPARE(dialog.count_label()->objectName(), QString("plotSelectionCount"));
    QCOMPARE(dialog.count_label()->text(), QString("Selected: 0 / 8"));

    const auto labels = dialog.findChildren<QLabel*>();
    const auto instruction = std::find_if(labels.begin(), labels.end(), [](QLabel* label) {
      return label->text().startsWith("Check the box");
    });
    // Stops the test before the iterator is dereferenced if no label begins with these words.
    QVERIFY(instruction != labels.end());
    QCOMPARE((*instruction)->text(),
             QString::fromUtf8("Check the box next to each signal you want to plot. You can choose "
                               "up to 8 for <b>Time \u2013 frequency magnitude</b>. Signals are "
                               "plotted in the order you select them (<b>1</b> at the top)."));
    QCOMPARE((*instruction)->textFormat(), Qt::RichText);
    QVERIFY((*instruction)->wordWrap());

    auto* scroll = dialog.findChild<QScrollArea*>();
    QVERIFY(scroll->widgetResizable());
    QCOMPARE(scroll->widget()->objectName(), QString("plotSignalList"));

    // File rows: bold name, signal count, no order column; channel rows: indented name, order,
    // sample count and element type.
    const auto& file_boxes = dialog.file_boxes();
    QCOMPARE(row_texts(file_boxes[0].box), (QStringList{"f0.sig", "2 signals", ""}));
    QCOMPARE(row_texts(file_boxes[1].box),
             (QStringList{QString::fromUtf8("empty.sig  \u2014  /elsewhere"), "0 signals", ""}));
    QCOMPARE(row_texts(file_boxes[2].box), (QStringList{"f2.sig", "1 signal", ""}));
    QCOMPARE(row_texts(file_boxes[0].channel_boxes[1]),
             (QStringList{"    f0c1", "", "1001", "float64"}));
    QVERIFY(file_boxes[0].box->isEnabled());
    // This is the disabled box behind the "file without channels ignores presses" case above.
    QVERIFY(!file_boxes[1].box->isEnabled());

    // A path reaches the dialog only through a file's channels. The first file's row therefore
    // shows the path of its channels, while the second has none to give and shows its label
    // instead.
    QCOMPARE(file_boxes[0].box->parentWidget()->toolTip(), QString("/data/f0.sig"));
    QCOMPARE(file_boxes[1].box->parentWidget()->toolTip(),
             QString::fromUtf8("empty.sig  \u2014  /elsewhere"));
    QCOMPARE(file_boxes[2].channel_boxes[0]->parentWidget()->toolTip(), QString("f2.sig  /  f2c0"));

    for (VisibleCheckBox* box : dialog.findChildren<VisibleCheckBox*>()) {
      QCOMPARE(box->toolTip(), QString("Select this signal to plot"));
      QCOMPARE(box->parentWidget()->objectName(), QString("plotSignalRow"));
    }
    int names = 0;
    for (QLabel* label : labels) {
      if (label->objectName() == "plotSignalName") {
        ++names;
        QCOMPARE(label->font().pointSize(), 13);
        // The four leading spaces mark a channel row, so bold is expected exactly on the names
        // without them.
        QCOMPARE(label->font().bold(), !label->text().startsWith("    "));
      }
    }
    // Three file rows plus 2 + 0 + 1 channel rows. The count also guards the loop above, which
    // would pass without checking anything if the object name changed.
    QCOMPARE(names, 6);
    for (const auto& entry : dialog.channel_boxes()) {
      QCOMPARE(entry.order_label->objectName(), QString("plotSignalOrder"));
      QCOMPARE(entry.order_label->toolTip(),
               QString("Selection order (plotted from top to bottom)"));
    }
  }

  // Names come from the files: markup in them is shown as written, not interpreted.
  void namesThatLookLikeMarkupStayPlainText() {
    auto files = files_of({1});
    files[0].first = "<b>x</b>.csv";
    files[0].second[0].name = "<i>v</i>";
    PlotSignalSelectDialog dialog(nullptr, "A <b> & B", std::move(files), 8);
    // A QLabel left on its default format guesses whether its text is rich, and would render these
    // names instead of showing their angle brackets.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      if (label->objectName() == "plotSignalName") QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    const auto labels = dialog.findChildren<QLabel*>();
    // The title goes into the instruction, which is rich text, so it has to arrive there escaped
    // inside the dialog's own bold tags.
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
      return label->text().contains("<b>A &lt;b&gt; &amp; B</b>");
    }));
  }

  // The file box's own toggle never sticks: after any press it shows what its channels say.
  void fileBoxShowsTheDerivedStateAfterEveryPress() {
    PlotSignalSelectDialog dialog(nullptr, "Time domain", files_of({3}), 2);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    VisibleCheckBox* file = dialog.file_boxes()[0].box;
    // With 3 channels and a limit of 2, the first click selects two and leaves the file partial,
    // the second clears it, and the third selects two again. The box never becomes checked,
    // although an ordinary check box would be after the first click.
    for (const auto& [expected, checked] :
         std::vector<std::pair<Qt::CheckState, bool>>{{Qt::PartiallyChecked, false},
                                                      {Qt::Unchecked, false},
                                                      {Qt::PartiallyChecked, false}}) {
      QTest::mouseClick(file, Qt::LeftButton);
      QCOMPARE(file->checkState(), expected);
      QCOMPARE(file->isChecked(), checked);
    }
  }

  // Long lists open with their first rows and are completed from the event loop, in order and
  // above the closing stretch.
  void longListsAreCompletedFromTheEventLoop() {
    PlotSignalSelectDialog dialog(nullptr, "Time domain", files_of({1000, 1000}), 16);
    // The event loop has not run since the constructor returned, so the remaining rows cannot have
    // been made yet.
    QVERIFY(dialog.rows_pending());
    // Keeps the event loop running while it waits, which is what lets the rows be made, for up to
    // two minutes.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.rows_pending(), 120000);
    QCOMPARE(dialog.channel_boxes().size(), std::size_t(2000));
    // Rows from top to bottom, through the batches they were made in.
    QLayout* list = dialog.findChild<QScrollArea*>()->widget()->layout();
    // The last item is the stretch that keeps the rows at the top, and the loop below leaves it
    // out. The items before it are batch widgets, each with a layout of its own that holds the
    // rows.
    QVERIFY(list->itemAt(list->count() - 1)->spacerItem() != nullptr);
    std::vector<QWidget*> rows;
    for (int i = 0; i < list->count() - 1; ++i) {
      QLayout* batch = list->itemAt(i)->widget()->layout();
      for (int j = 0; j < batch->count(); ++j) rows.push_back(batch->itemAt(j)->widget());
    }
    std::vector<QWidget*> expected;
    for (const auto& file : dialog.file_boxes()) {
      expected.push_back(file.box->parentWidget());
      for (VisibleCheckBox* box : file.channel_boxes) expected.push_back(box->parentWidget());
    }
    QVERIFY(rows == expected);

    // The click on file 1 takes f1c0 to f1c15 and so reaches the limit of 16. The click on the
    // last channel of file 0 is then refused, which leaves f1c15 at the end and file 0 unchecked.
    QTest::mouseClick(dialog.file_boxes()[1].box, Qt::LeftButton);
    QTest::mouseClick(dialog.file_boxes()[0].channel_boxes[999], Qt::LeftButton);
    QCOMPARE(dialog.selected_channels().size(), std::size_t(16));
    QCOMPARE(dialog.selected_channels().back().name, std::string("f1c15"));
    QCOMPARE(file_states(dialog), QString("-P"));
  }

  // A press while rows are still to be made acts on the whole file, not on the rows made so far.
  void pressesBeforeTheListIsCompleteSeeWholeFiles() {
    PlotSignalSelectDialog dialog(nullptr, "Time domain", files_of({150, 2}), 200);
    QVERIFY(dialog.rows_pending());
    QTest::mouseClick(dialog.file_boxes()[0].box, Qt::LeftButton);
    // The press itself must finish the list. Had it acted only on the rows made so far, fewer than
    // 150 channels would be selected and the file would show as partial.
    QVERIFY(!dialog.rows_pending());
    QCOMPARE(dialog.selected_channels().size(), std::size_t(150));
    QCOMPARE(file_states(dialog), QString("C-"));
    QCOMPARE(dialog.count_label()->text(), QString("Selected: 150 / 200"));
  }

  void checkBoxStates() {
    VisibleCheckBox box;
    QCOMPARE(box.size(), QSize(30, 30));
    QCOMPARE(box.sizeHint(), QSize(30, 30));
    QCOMPARE(box.focusPolicy(), Qt::StrongFocus);
    QCOMPARE(box.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(box.isCheckable());
    QCOMPARE(box.checkState(), Qt::Unchecked);
    box.setCheckState(Qt::PartiallyChecked);
    QCOMPARE(box.checkState(), Qt::PartiallyChecked);
    QVERIFY(!box.isChecked());
    box.setCheckState(Qt::Checked);
    QCOMPARE(box.checkState(), Qt::Checked);
    // Setting the plain checked flag must drop the partial mark; otherwise the box would go on
    // reporting the partial state after setChecked(true).
    box.setCheckState(Qt::PartiallyChecked);
    box.setChecked(true);
    QCOMPARE(box.checkState(), Qt::Checked);
    box.setCheckState(Qt::Unchecked);
    QCOMPARE(box.checkState(), Qt::Unchecked);
  }

  void checkBoxPainting_data() {
    // The state travels as an int and is cast back to Qt::CheckState in the test.
    QTest::addColumn<int>("state");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("color");
    const QColor border("#9BE4FF");
    // The points are pixels in the 30 x 30 box and depend on its drawn shape: for the partial
    // state, (15, 15) hits the dash in the middle and (15, 21) the fill below it. Moving or
    // resizing the mark means choosing new points.
    QTest::newRow("empty centre") << int(Qt::Unchecked) << QPoint(15, 15) << QColor("#071320");
    QTest::newRow("empty outline") << int(Qt::Unchecked) << QPoint(3, 15) << border;
    QTest::newRow("checked fill") << int(Qt::Checked) << QPoint(20, 20) << QColor("#1AA3C4");
    QTest::newRow("checked tick") << int(Qt::Checked) << QPoint(13, 20) << QColor("#FFFFFF");
    QTest::newRow("checked outline") << int(Qt::Checked) << QPoint(15, 26) << border;
    QTest::newRow("partial fill") << int(Qt::PartiallyChecked) << QPoint(15, 21)
                                  << QColor("#5A7A94");
    QTest::newRow("partial dash") << int(Qt::PartiallyChecked) << QPoint(15, 15)
                                  << QColor("#FFFFFF");
    QTest::newRow("outside the box") << int(Qt::Checked) << QPoint(0, 0) << QColor(Qt::transparent);
  }

  void checkBoxPainting() {
    QFETCH(int, state);
    QFETCH(QPoint, at);
    QFETCH(QColor, color);
    VisibleCheckBox box;
    box.setCheckState(Qt::CheckState(state));
    QImage image(box.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first; the row for the corner outside
    // the box relies on this.
    image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the widget's background from filling the corners, so
    // only what the box paints itself ends up in the image.
    box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The names include alpha, without which transparent and opaque black would compare equal.
    QCOMPARE(image.pixelColor(at).name(QColor::HexArgb), color.name(QColor::HexArgb));
  }
};

QTEST_MAIN(PlotSelectTest)
#include "plot_select_test.moc"
