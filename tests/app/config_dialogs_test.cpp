// The configuration dialogs: what they show for a record and what they write back.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <deque>

#include "app/config/parameter_configuration_dialog.h"
#include "app/config/system_colors_dialog.h"
#include "app/config/system_configuration_dialog.h"
#include "app/config/theme.h"

using kestrion::AppConfig;

namespace {

// Answers colour and folder prompts from a script instead of showing Qt's dialogs.
class ScriptedColors : public kestrion::SystemColorsDialog {
 public:
  using SystemColorsDialog::SystemColorsDialog;
  // Taken from the front, one per prompt, with an absent value standing for a cancelled prompt.
  // Queue an answer for each expected prompt, because front() on an empty deque is undefined.
  std::deque<std::optional<QColor>> answers;
  // The prompts' titles in the order they were opened, so a test can check both which came up and
  // how many.
  QStringList titles;

 protected:
  std::optional<QColor> choose_color(const QColor&, const QString& title) override {
    titles.append(title);
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Scripts the parameter dialog in the same way. Colours and folders have separate queues, so only
// the order within one kind matters.
class ScriptedParameters : public kestrion::ParameterConfigurationDialog {
 public:
  using ParameterConfigurationDialog::ParameterConfigurationDialog;
  std::deque<std::optional<QColor>> colors;
  std::deque<std::optional<QString>> folders;
  QStringList titles;
  // The folder each folder prompt was asked to start in.
  QStringList starts;

 protected:
  std::optional<QColor> choose_color(const QColor&, const QString& title) override {
    titles.append(title);
    auto answer = colors.front();
    colors.pop_front();
    return answer;
  }
  std::optional<QString> choose_folder(const QString& start) override {
    starts.append(start);
    auto answer = folders.front();
    folders.pop_front();
    return answer;
  }
};

// Finds the button by its role, so the test does not depend on its caption. Returns null when
// there is none, and callers click the result without checking it.
QPushButton* reset_button(QDialog& dialog) {
  auto* box = dialog.findChild<QDialogButtonBox*>();
  for (QAbstractButton* b : box->buttons()) {
    if (box->buttonRole(b) == QDialogButtonBox::ResetRole) return qobject_cast<QPushButton*>(b);
  }
  return nullptr;
}

// Looks a widget up by object name and type. A name that does not match ends the whole run through
// qFatal with that name in the message, so callers can use the result at once.
template <typename W>
W* child(QObject& parent, const char* name) {
  W* w = parent.findChild<W*>(name);
  if (w == nullptr) qFatal("no child %s", name);
  return w;
}

// The shown text of the value beside a form label in the System configuration view; for a
// colour row, the colour's name.
QString row_text(QWidget* page, const QString& label) {
  // Searches every form on the page and takes the first match, so a label used here must be unique
  // across the groups.
  for (QFormLayout* form : page->findChildren<QFormLayout*>()) {
    for (int r = 0; r < form->rowCount(); ++r) {
      auto* l = form->itemAt(r, QFormLayout::LabelRole);
      auto* f = form->itemAt(r, QFormLayout::FieldRole);
      // A row can lack one of its two cells, for example when one widget spans it.
      if (l == nullptr || f == nullptr) continue;
      auto* name = qobject_cast<QLabel*>(l->widget());
      if (name == nullptr || name->text() != label) continue;
      // A plain row has the value label itself as its field. A colour row has a container instead,
      // and the last label inside it carries the colour's name.
      if (auto* value = qobject_cast<QLabel*>(f->widget())) return value->text();
      const auto labels = f->widget()->findChildren<QLabel*>();
      return labels.isEmpty() ? QString() : labels.back()->text();
    }
  }
  // A distinct text, so a failed comparison tells a missing row from a row with an empty value.
  return "<missing " + label + ">";
}

}  // namespace

// Qt Test runs initTestCase first and then the other slots. Each test builds its own dialog and
// configuration, so the theme applied at the start is the only setup they share.
class ConfigDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // The dialogs as the user sees them: the application's sheet sizes their buttons and fields.
  void initTestCase() { kestrion::apply_theme(*qobject_cast<QApplication*>(qApp)); }

  void systemColorsShowsDefaultsAndReturnsAllTokens() {
    kestrion::SystemColorsDialog dialog(nullptr, {});
    QCOMPARE(dialog.windowTitle(), QString("System colors"));
    QCOMPARE(dialog.swatch("window")->text(), QString("#1a2330"));
    QCOMPARE(dialog.swatch("plot_foreground")->text(), QString("#e7eef5"));
    // This token has no swatch and cannot be picked by hand.
    QVERIFY(dialog.swatch("accent_text") == nullptr);
    // Counts buttons by the prefix of their object names, so a new swatch changes this number.
    QCOMPARE(dialog.findChildren<QPushButton*>(QRegularExpression("^swatch_")).size(), 9);
    QCOMPARE(dialog.colors(), kestrion::DEFAULT_COLORS());
    // Light swatch → dark text; dark swatch → light text.
    QVERIFY(dialog.swatch("text")->styleSheet().contains("color: #062328;"));
    // The style sheet is compared character by character, including the absent space before
    // font-weight, so any change to the swatch style must be made here too.
    QCOMPARE(dialog.swatch("window")->styleSheet(),
             QString("background-color: #1a2330; color: #f4f8fb;font-weight: 600; border: 1px "
                     "solid #4d6a84;"));
  }

  void systemColorsPicksAndRestores() {
    ScriptedColors dialog(nullptr, {{"accent", "#112233"}, {"accent_text", "#010203"}});
    QCOMPARE(dialog.swatch("accent")->text(), QString("#112233"));
    // One answer for each of the two clicks below: the first picks a colour, the second cancels.
    dialog.answers = {QColor("#FFAA00"), std::nullopt};
    dialog.swatch("plot_background")->click();
    dialog.swatch("accent")->click();  // cancelled
    QCOMPARE(dialog.titles, QStringList({"Choose plot background", "Choose accent"}));
    const kestrion::ColorMap colors = dialog.colors();
    // Picked as #FFAA00 but returned in lower case, which is how QColor writes its names.
    QCOMPARE(kestrion::color_of(colors, "plot_background"), QString("#ffaa00"));
    QCOMPARE(kestrion::color_of(colors, "accent"), QString("#112233"));
    // A token without a swatch must still come back with the value that was handed in.
    QCOMPARE(kestrion::color_of(colors, "accent_text"), QString("#010203"));
    QCOMPARE(dialog.swatch("plot_background")->text(), QString("#ffaa00"));

    reset_button(dialog)->click();
    // The dialog is never shown, so isHidden() is true and the check rests on result() being 0:
    // restoring the defaults must not accept the dialog.
    QVERIFY(!dialog.isHidden() || dialog.result() == 0);
    QCOMPARE(dialog.colors(), kestrion::DEFAULT_COLORS());
    QCOMPARE(dialog.swatch("accent")->text(), QString("#1aa3c4"));
  }

  void parameterDialogLoadsARecord() {
    AppConfig config;
    // Twice what the spin box allows, so loading must bring it down to 50000000.
    config.n = 100000000;
    config.freq_axis = "index";
    // An unknown window name selects the first entry, which is written back as rectangular.
    config.dft_window = "no-such-window";
    // Three colours for sixteen buttons: the first three are kept and the others come from the
    // defaults at the same positions.
    config.trace_colors = {"#000000", "#ffffff", "#123456"};
    // A rate of zero is replaced by 1000 in the field and in the written record.
    config.last_raw_fs = 0.0;
    // Matched without regard to case, then written back in lower case.
    config.last_raw_dtype = "FLOAT32";
    config.overlay = true;
    config.grid_alpha = 5.0;
    config.plot_width = 10;
    ScriptedParameters dialog(nullptr, config);
    QCOMPARE(dialog.windowTitle(), QString("Parameter configuration"));
    QCOMPARE(child<QSpinBox>(dialog, "nSpin")->value(), 50000000);
    QCOMPARE(child<QComboBox>(dialog, "freqAxisCombo")->currentText(),
             QString("Coefficient index"));
    QCOMPARE(child<QComboBox>(dialog, "windowCombo")->currentIndex(), 0);
    // The number of window choices; adding one to the list changes it.
    QCOMPARE(child<QComboBox>(dialog, "windowCombo")->count(), 22);
    QCOMPARE(child<QComboBox>(dialog, "layoutCombo")->currentText(), QString("Overlay"));
    QCOMPARE(child<QDoubleSpinBox>(dialog, "rawFsSpin")->value(), 1000.0);
    QCOMPARE(child<QComboBox>(dialog, "rawDtypeCombo")->currentText(),
             QString("float32  (floating-point)"));
    QCOMPARE(child<QDoubleSpinBox>(dialog, "gridAlphaSpin")->value(), 1.0);
    QCOMPARE(child<QSpinBox>(dialog, "plotWidthSpin")->value(), 400);
    QCOMPARE(child<QLineEdit>(dialog, "signalsDirEdit")->text(), kestrion::application_directory());

    const QStringList traces = dialog.trace_colors();
    QCOMPARE(traces.size(), 16);
    QCOMPARE(traces.mid(0, 3), config.trace_colors);
    // Both lists are cut at index 3, so button 4 must show the fourth default rather than the
    // first.
    QCOMPARE(traces.mid(3), kestrion::DEFAULT_TRACE_COLORS().mid(3));
    // The index counts from zero while the captions count from one: button 1 holds #ffffff and
    // gets dark text, and button 15 reads 16.
    QCOMPARE(dialog.trace_button(1)->styleSheet(),
             QString("background-color: #ffffff; color: #062328;font-weight: 700; border: 1px "
                     "solid #4d6a84; padding: 0px; min-height: 22px;"));
    QCOMPARE(dialog.trace_button(15)->text(), QString("16"));
    QCOMPARE(dialog.trace_button(15)->size(), QSize(36, 24));

    // Starts from the record with the bad values, so a field that apply_to left alone would still
    // hold, say, 100000000 and fail below.
    AppConfig out = config;
    dialog.apply_to(out);
    QCOMPARE(out.n, std::int64_t(50000000));
    QCOMPARE(out.freq_axis, QString("index"));
    QCOMPARE(out.dft_window, QString("rectangular"));
    QCOMPARE(out.trace_colors.size(), 16);
    QCOMPARE(out.last_raw_fs, 1000.0);
    QCOMPARE(out.last_raw_dtype, QString("float32"));
    QCOMPARE(out.overlay, true);
    QCOMPARE(out.plot_width, std::int64_t(400));
    QCOMPARE(out.signals_dir, kestrion::application_directory());
  }

  void parameterDialogWritesEveryField() {
    ScriptedParameters dialog(nullptr, AppConfig{});
    child<QSpinBox>(dialog, "nSpin")->setValue(2048);
    child<QSpinBox>(dialog, "advanceSpin")->setValue(50);
    child<QSpinBox>(dialog, "slideSpin")->setValue(12);
    child<QSpinBox>(dialog, "gainSpin")->setValue(40);
    child<QCheckBox>(dialog, "autoRangeCheck")->setChecked(false);
    // Entries are chosen by position, so the expectations below depend on the order of the items:
    // layout 1 is overlay, frequency axis 2 is normalized, window 12 is hft95 and raw type 1 is
    // float32.
    child<QComboBox>(dialog, "layoutCombo")->setCurrentIndex(1);
    child<QComboBox>(dialog, "timeAxisCombo")->setCurrentIndex(1);
    child<QComboBox>(dialog, "waveformCombo")->setCurrentIndex(1);
    child<QComboBox>(dialog, "dftDisplayCombo")->setCurrentIndex(1);
    child<QComboBox>(dialog, "freqAxisCombo")->setCurrentIndex(2);
    child<QComboBox>(dialog, "windowCombo")->setCurrentIndex(12);
    child<QCheckBox>(dialog, "gridCheck")->setChecked(false);
    child<QDoubleSpinBox>(dialog, "gridAlphaSpin")->setValue(0.5);
    child<QDoubleSpinBox>(dialog, "penWidthSpin")->setValue(2.5);
    child<QSpinBox>(dialog, "markerSpin")->setValue(9);
    child<QCheckBox>(dialog, "antialiasCheck")->setChecked(false);
    child<QSpinBox>(dialog, "plotWidthSpin")->setValue(1200);
    child<QSpinBox>(dialog, "plotHeightSpin")->setValue(480);
    child<QDoubleSpinBox>(dialog, "rawFsSpin")->setValue(44100.5);
    child<QComboBox>(dialog, "rawDtypeCombo")->setCurrentIndex(1);
    // The blanks around the path must be gone in the written record.
    child<QLineEdit>(dialog, "signalsDirEdit")->setText("  /data/signals  ");
    child<QLineEdit>(dialog, "imagesDirEdit")->clear();
    // The first click gets red and the second is cancelled, so trace 5 changes and trace 6 keeps
    // its default.
    dialog.colors = {QColor(255, 0, 0), std::nullopt};
    dialog.trace_button(4)->click();
    dialog.trace_button(5)->click();
    QCOMPARE(dialog.titles, QStringList({"Trace color 5", "Trace color 6"}));
    // The chosen folder goes into the configuration field; the cancelled prompt must leave the
    // signals path typed above as it was.
    dialog.folders = {QString("/chosen"), std::nullopt};
    child<QPushButton>(dialog, "configurationDirEditBrowse")->click();
    child<QPushButton>(dialog, "signalsDirEditBrowse")->click();
    QCOMPARE(dialog.starts.size(), 2);
    QCOMPARE(dialog.starts[0], kestrion::application_directory());

    // A fresh record rather than the dialog's own, so the edited values can only have come from
    // apply_to.
    AppConfig out;
    dialog.apply_to(out);
    QCOMPARE(out.n, std::int64_t(2048));
    QCOMPARE(out.advance_percent, std::int64_t(50));
    QCOMPARE(out.slide_hops_per_s, std::int64_t(12));
    QCOMPARE(out.gain_percent, std::int64_t(40));
    QCOMPARE(out.auto_range, false);
    QCOMPARE(out.overlay, true);
    QCOMPARE(out.show_time, true);
    QCOMPARE(out.discrete_waveform, true);
    QCOMPARE(out.discrete_dft, true);
    QCOMPARE(out.freq_axis, QString("normalized"));
    QCOMPARE(out.dft_window, QString("hft95"));
    QCOMPARE(out.grid, false);
    QCOMPARE(out.grid_alpha, 0.5);
    QCOMPARE(out.pen_width, 2.5);
    QCOMPARE(out.marker_size, std::int64_t(9));
    QCOMPARE(out.antialias, false);
    QCOMPARE(out.plot_width, std::int64_t(1200));
    QCOMPARE(out.plot_height, std::int64_t(480));
    QCOMPARE(out.last_raw_fs, 44100.5);
    QCOMPARE(out.last_raw_dtype, QString("float32"));
    QCOMPARE(out.signals_dir, QString("/data/signals"));
    QCOMPARE(out.configuration_dir, QString("/chosen"));
    // apply_to hands an emptied field on as an empty string; replacing it is left to
    // apply_folder_parameters.
    QCOMPARE(out.images_dir, QString(""));
    QCOMPARE(out.trace_colors[4], QString("#ff0000"));
    QCOMPARE(out.trace_colors[5], kestrion::DEFAULT_TRACE_COLORS()[5]);
    // A cleared folder becomes the application directory under the folder rules.
    kestrion::apply_folder_parameters(out);
    QCOMPARE(out.images_dir, kestrion::application_directory());
  }

  void parameterDialogRestoreDefaults() {
    AppConfig config;
    config.n = 64;
    config.signals_dir = "/somewhere/else";
    config.trace_colors = {"#000000"};
    ScriptedParameters dialog(nullptr, config);
    reset_button(dialog)->click();
    // Copied from the changed record, so N comes out as 1024 instead of 64 only if the reset
    // reached the field and apply_to wrote it.
    AppConfig out = config;
    dialog.apply_to(out);
    QCOMPARE(out.n, std::int64_t(1024));
    QCOMPARE(out.signals_dir, kestrion::application_directory());
    // The whole list is compared, so the single black colour must be replaced and the full length
    // restored.
    QCOMPARE(out.trace_colors, kestrion::DEFAULT_TRACE_COLORS());
  }

  void systemConfigurationShowsTheRecord() {
    kestrion::SystemConfigurationDialog dialog;
    QCOMPARE(dialog.windowTitle(), QString("System configuration"));
    // Not modal, so the other windows of the application still take input while it is open.
    QVERIFY(!dialog.isModal());
    AppConfig config;
    dialog.populate(config);
    // Fetched after populate, which puts a new page in place on each call.
    QWidget* page = dialog.page();
    QCOMPARE(row_text(page, "Default .sig fs"), QString("1000 Hz"));
    // The multiplication sign lies outside ASCII, hence fromUtf8 for the expected text.
    QCOMPARE(row_text(page, "Plot window size"), QString::fromUtf8("2200 \u00d7 640 px"));
    QCOMPARE(row_text(page, "Window length N"), QString("1024"));
    QCOMPARE(row_text(page, "Advance"), QString("1 % of N"));
    QCOMPARE(row_text(page, "Sliding speed"), QString("4 hops/s"));
    QCOMPARE(row_text(page, "Gain step"), QString("20 %"));
    QCOMPARE(row_text(page, "Auto range"), QString("On"));
    QCOMPARE(row_text(page, "Layout"), QString("Stacked"));
    QCOMPARE(row_text(page, "Time axis"), QString("Sample index"));
    QCOMPARE(row_text(page, "Waveform"), QString("Continuous"));
    QCOMPARE(row_text(page, "Frequency axis"), QString("Hz"));
    QCOMPARE(row_text(page, "DFT window"), QString("Rectangular"));
    QCOMPARE(row_text(page, "Grid opacity"), QString("0.35"));
    QCOMPARE(row_text(page, "Pen width"), QString("1.0"));
    QCOMPARE(row_text(page, "Signal files"), kestrion::application_directory());
    QCOMPARE(row_text(page, "Window background"), QString("#1a2330"));

    config.last_raw_fs = 1e6;
    config.pen_width = 2.5;
    config.dft_window = "hft95";
    // Not a known axis name, so the row shows it as it stands, whereas the known window name hft95
    // is shown by its label.
    config.freq_axis = "bark";
    config.overlay = true;
    config.discrete_dft = true;
    // A map with one colour, in upper case; the row shows the name in lower case.
    config.system_colors = {{"window", "#FF0000"}};
    config.trace_colors = QStringList(20, "#00ff00");
    dialog.populate(config);
    QWidget* second = dialog.page();
    // The rows from here on are read from the new page, and the pointer to the first one is not
    // used again.
    QVERIFY(second != page);
    // One million is shown in exponent form, where 1000 above was written out in full.
    QCOMPARE(row_text(second, "Default .sig fs"), QString("1e+06 Hz"));
    QCOMPARE(row_text(second, "Pen width"), QString("2.5"));
    QCOMPARE(row_text(second, "DFT window"), QString("HFT95 flat-top"));
    QCOMPARE(row_text(second, "Frequency axis"), QString("bark"));
    QCOMPARE(row_text(second, "Layout"), QString("Overlay"));
    QCOMPARE(row_text(second, "DFT display"), QString("Discrete"));
    QCOMPARE(row_text(second, "Window background"), QString("#ff0000"));
    // Sixteen labelled chips for twenty colours.
    int chips = 0;
    for (QLabel* label : second->findChildren<QLabel*>()) {
      // Chips are recognised by their fixed size and their number; the text test leaves out chips
      // made without one.
      if (label->size() == QSize(28, 20) && !label->text().isEmpty()) ++chips;
    }
    QCOMPARE(chips, 16);
  }

  void parameterDialogFieldsTakeTheWheelOnlyWhenFocused() {
    ScriptedParameters dialog(nullptr, AppConfig{});
    dialog.show();
    // Widgets get the keyboard focus only in an active window, so the focus checks below depend on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* gain = child<QSpinBox>(dialog, "gainSpin");
    auto* opacity = child<QDoubleSpinBox>(dialog, "gridAlphaSpin");
    auto* layout = child<QComboBox>(dialog, "layoutCombo");
    // One notch of the wheel towards the user; true when the field took it.
    const auto roll = [](QWidget* field) {
      const QPointF centre = field->rect().center();
      // Angles are counted in eighths of a degree, so 120 is one 15-degree notch, and the minus
      // sign turns it towards the user.
      QWheelEvent wheel(centre, field->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      // sendEvent delivers the event before it returns, so the accepted flag can be read straight
      // afterwards.
      QApplication::sendEvent(field, &wheel);
      return wheel.isAccepted();
    };

    // Parks the focus in a text field, so none of the spin boxes and combo boxes starts with it.
    child<QLineEdit>(dialog, "signalsDirEdit")->setFocus();
    // Unfocused fields leave the wheel to the page around them and keep their values.
    QVERIFY(!roll(gain));
    QVERIFY(!roll(opacity));
    QVERIFY(!roll(layout));
    QCOMPARE(gain->value(), 20);
    QCOMPARE(opacity->value(), 0.35);
    QCOMPARE(layout->currentIndex(), 0);
    // No field takes the focus from the wheel; all of them keep it from Tab and clicks.
    for (QWidget* field : dialog.findChildren<QAbstractSpinBox*>()) {
      QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
    }
    for (QWidget* field : dialog.findChildren<QComboBox*>()) {
      QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
    }

    // A focused field takes the wheel.
    gain->setFocus();
    // The focus change may need the event loop, so the check is repeated until it holds or times
    // out.
    QTRY_VERIFY(gain->hasFocus());
    QVERIFY(roll(gain));
    // One notch down takes one step off the 20 seen above.
    QCOMPARE(gain->value(), 19);
    layout->setFocus();
    QTRY_VERIFY(layout->hasFocus());
    QVERIFY(roll(layout));
    // For a combo box the same direction moves on to the next entry, from 0 to 1.
    QCOMPARE(layout->currentIndex(), 1);
  }

  void parameterDialogShowsEveryTraceButtonWhole() {
    ScriptedParameters dialog(nullptr, AppConfig{});
    dialog.show();
    // Positions are settled only once the window has been laid out and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* scroll = dialog.findChild<QScrollArea*>();
    QVERIFY(scroll != nullptr);
    // Scrolls to the end, since the checks below need all the trace buttons inside the visible
    // part at once.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QWidget* viewport = scroll->viewport();
    for (int k = 0; k < kestrion::ParameterConfigurationDialog::TRACE_BUTTONS; ++k) {
      QPushButton* button = dialog.trace_button(k);
      // Mapping to the viewport takes the scroll position into account, which the button's own
      // geometry does not.
      const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
      // Says which button failed and where it stood, as the loop stops at the first failure.
      const QString where = QString("button %1 at %2,%3 %4x%5 in %6x%7")
                                .arg(k + 1)
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(viewport->width())
                                .arg(viewport->height());
      QVERIFY2(button->size() == QSize(36, 24), qPrintable(where));
      QVERIFY2(viewport->rect().contains(shown), qPrintable(where));
      // A button can lie inside the viewport and still be cut off by its own container, so that is
      // checked separately.
      QVERIFY2(button->parentWidget()->rect().contains(button->geometry()), qPrintable(where));
    }
  }

  void systemConfigurationFitsSixHundredPixelsWide() {
    kestrion::SystemConfigurationDialog dialog;
    AppConfig config;
    // A long path with no spaces must not force the page wider than the window.
    config.signals_dir = "/a/folder/with/a/rather/long/name/for/signal/files";
    dialog.populate(config);
    dialog.resize(600, 700);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* scroll = dialog.findChild<QScrollArea*>();
    QWidget* page = dialog.page();
    QWidget* viewport = scroll->viewport();
    // A window cannot be resized below its minimum, so a width of exactly 600 shows that the
    // contents allow it.
    QCOMPARE(dialog.width(), 600);
    // A maximum of zero means there is nothing to scroll sideways.
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QVERIFY(page->width() <= viewport->width());
    for (QGroupBox* group : page->findChildren<QGroupBox*>()) {
      // Group geometry is relative to the parent widget, so this comparison takes the groups as
      // direct children of the page.
      QVERIFY2(page->rect().contains(group->geometry()), qPrintable(group->title()));
    }
    // Every chip is shown whole inside its group, in order, row after row.
    std::vector<QLabel*> chips;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (label->size() == QSize(28, 20) && !label->text().isEmpty()) chips.push_back(label);
    }
    QCOMPARE(chips.size(), std::size_t(16));
    // The chips sit in a nested container, so their positions are mapped to the page before they
    // are compared with each other or with the group.
    const auto place = [page](QLabel* chip) {
      return QRect(chip->mapTo(page, QPoint()), chip->size());
    };
    // Sorts by row and then by column, the order in which they are read; the numbers 1 to 16 must
    // then come out in sequence.
    std::sort(chips.begin(), chips.end(), [&](QLabel* a, QLabel* b) {
      const QRect ra = place(a), rb = place(b);
      return std::pair(ra.y(), ra.x()) < std::pair(rb.y(), rb.x());
    });
    // Expects the chip in a container and the container in the group box; with any other nesting
    // the cast gives null.
    auto* group = qobject_cast<QGroupBox*>(chips.front()->parentWidget()->parentWidget());
    QVERIFY(group != nullptr);
    for (std::size_t k = 0; k < chips.size(); ++k) {
      QCOMPARE(chips[k]->text(), QString::number(k + 1));
      QVERIFY2(chips[k]->isVisible(), qPrintable(chips[k]->text()));
      QVERIFY2(group->geometry().contains(place(chips[k])), qPrintable(chips[k]->text()));
    }
    // Wide enough, the chips stand in one row again.
    dialog.resize(1200, 700);
    // The new layout may arrive through the event loop, so the check is retried until the first
    // and last chip share a row.
    QTRY_COMPARE(place(chips.front()).y(), place(chips.back()).y());
  }

  void colourChips() {
    // The chip has no parent widget to delete it, so the test owns it.
    std::unique_ptr<QLabel> chip(kestrion::_color_chip("#ABCDEF", "3"));
    QCOMPARE(chip->text(), QString("3"));
    QCOMPARE(chip->toolTip(), QString("#abcdef"));
    QCOMPARE(chip->size(), QSize(28, 20));
    QCOMPARE(chip->styleSheet(),
             QString("background-color: #abcdef; color: #062328;border: 1px solid #4d6a84; "
                     "border-radius: 3px; font-size: 8pt;"));
    std::unique_ptr<QLabel> bad(kestrion::_color_chip("not a colour"));
    // A text that is no colour is kept unchanged in the tool tip, while a real colour is put in
    // lower case.
    QCOMPARE(bad->toolTip(), QString("not a colour"));
    QCOMPARE(kestrion::_on_off(true), QString("On"));
    QCOMPARE(kestrion::_on_off(false), QString("Off"));
  }
};

// Supplies main with a QApplication, which the widgets need and the cast in initTestCase relies
// on. The include after it brings in the meta-object code for the Q_OBJECT class defined in this
// source file.
QTEST_MAIN(ConfigDialogsTest)
#include "config_dialogs_test.moc"
