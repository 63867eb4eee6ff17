/*
 * Maps the spectrum view and the frequency-axis mode to the texts shown for them. The functions
 * keep no state: callers pass the current mode, view or switch and ask again after a change. An
 * unknown axis mode reads as hertz throughout, and the tooltips name the present state first and
 * then what a click brings.
 */
#include "app/time_frequency/spectrum_view_names.h"

#include <algorithm>

namespace kestrion {

// The comparison is exact and case-sensitive, so "Index" gives hertz, not the index mode.
int freq_axis_mode_from_config(const QString& text) {
  if (text == QLatin1String("index")) return FREQ_AXIS_INDEX;
  if (text == QLatin1String("normalized")) return FREQ_AXIS_NORMALIZED;
  return FREQ_AXIS_HZ;
}

int next_freq_axis_mode(int mode) {
  const auto* it = std::find(_FREQ_AXIS_ORDER.begin(), _FREQ_AXIS_ORDER.end(), mode);
  // The first test must come first, since the end iterator may not be advanced. A mode not in the
  // list and the last one both lead to the first entry: index goes to normalized, normalized to
  // hertz.
  if (it == _FREQ_AXIS_ORDER.end() || ++it == _FREQ_AXIS_ORDER.end()) return _FREQ_AXIS_ORDER[0];
  return *it;
}

QString freq_axis_name(int mode) {
  switch (mode) {
    case FREQ_AXIS_INDEX:
      return QStringLiteral("Coefficient index");
    case FREQ_AXIS_NORMALIZED:
      return QStringLiteral("Normalized frequency");
    default:
      return QStringLiteral("Frequency (Hz)");
  }
}

QString freq_axis_status(int mode) {
  switch (mode) {
    case FREQ_AXIS_INDEX:
      return QStringLiteral("coefficient index");
    case FREQ_AXIS_NORMALIZED:
      return QStringLiteral("normalized (0–0.5)");
    default:
      return QStringLiteral("Hz");
  }
}

QString freq_axis_tooltip(int mode) {
  // In index mode this reads "DFT frequency axis: Coefficient index. Click for normalized
  // frequency."
  return QStringLiteral("DFT frequency axis: %1. Click for %2.")
      .arg(freq_axis_name(mode), freq_axis_name(next_freq_axis_mode(mode)).toLower());
}

// Only the two lag views use `n`: with n = 1024 their status text says "DFT 2048". The others
// return fixed texts.
SpectrumViewNames spectrum_view_names(dsp::SpectrumView view, long long n) {
  switch (view) {
    case dsp::SpectrumView::autocovariance:
      return {QStringLiteral("Time – autocovariance"), QStringLiteral("time_autocovariance"),
              QStringLiteral("autocovariance"),
              QStringLiteral("autocovariance (DFT %1)").arg(2 * n)};
    case dsp::SpectrumView::autocorrelation:
      return {QStringLiteral("Time – autocorrelation"), QStringLiteral("time_autocorrelation"),
              QStringLiteral("autocorrelation"),
              QStringLiteral("autocorrelation (DFT %1)").arg(2 * n)};
    case dsp::SpectrumView::periodogram:
      return {QStringLiteral("Time – periodogram"), QStringLiteral("time_periodogram"),
              QStringLiteral("periodogram"), QStringLiteral("periodogram |X|²")};
    case dsp::SpectrumView::magnitude_phase:
      return {QStringLiteral("Time – frequency magnitude and phase"),
              QStringLiteral("time_frequency_magnitude_and_phase"),
              QStringLiteral("DFT magnitude and phase"), QStringLiteral("FFT magnitude+phase")};
    // Plain magnitude leaves the switch for the return below, which also gives a value outside the
    // enumeration a result.
    case dsp::SpectrumView::magnitude:
      break;
  }
  return {QStringLiteral("Time – frequency magnitude"), QStringLiteral("time_frequency_magnitude"),
          QStringLiteral("DFT magnitude"), QStringLiteral("FFT")};
}

QString dft_mode_tooltip(const QString& spectrum_name, bool discrete) {
  return discrete
             ? QStringLiteral("Discrete %1 (click for continuous spectrum)").arg(spectrum_name)
             : QStringLiteral("Continuous %1 (click for discrete coefficients)").arg(spectrum_name);
}

// The text depends on the toggle alone; the window passes the button's new state.
QString autocovariance_tooltip(bool on) {
  return on ? QStringLiteral("Autocovariance (click for autocorrelation)")
            : QStringLiteral("Autocorrelation (click for autocovariance: X[0] = 0 before IDFT)");
}

QString spectrum_left_label(dsp::SpectrumView view) {
  switch (view) {
    case dsp::SpectrumView::autocovariance:
      return QStringLiteral("C(τ)");
    case dsp::SpectrumView::autocorrelation:
      return QStringLiteral("R(τ)");
    case dsp::SpectrumView::periodogram:
      return QStringLiteral("|X(f)|²");
    // Magnitude with phase shares this label with plain magnitude, as the phase has a plot and a
    // label of its own.
    default:
      return QStringLiteral("|X(f)|");
  }
}

}  // namespace kestrion
