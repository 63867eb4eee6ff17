/*
 * Converts the window catalogue of the dsp code into Qt strings for the dialogs.
 */
#include "app/config/window_choices.h"

#include "dsp/signal_windows.h"

namespace kestrion {

namespace {

// Passes the length explicitly because a string_view need not end in a null character.
QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The numerics' window catalogue, which the time-frequency window also uses.
const std::vector<std::pair<QString, QString>>& dft_window_choices() {
  // Converted on the first call; later calls return the same list.
  static const std::vector<std::pair<QString, QString>> choices = [] {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& type : dsp::WINDOW_TYPES)
      out.emplace_back(qt_text(type.key), qt_text(type.label));
    return out;
  }();
  return choices;
}

QString dft_window_choice_label(const QString& key) {
  return qt_text(dsp::window_label(key.toStdString()));
}

}  // namespace kestrion
