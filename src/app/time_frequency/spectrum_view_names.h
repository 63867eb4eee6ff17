#pragma once
// The texts of the time–frequency window that depend on its view and its frequency axis: axis
// names and status texts per axis mode, and title, export kind and spectrum name per view.

#include <QString>
#include <array>

#include "dsp/frame_spectrum.h"

namespace kestrion {

inline constexpr int FREQ_AXIS_HZ = 0;
inline constexpr int FREQ_AXIS_INDEX = 1;
inline constexpr int FREQ_AXIS_NORMALIZED = 2;
// The cycling order of the frequency-axis button.
inline constexpr std::array<int, 3> _FREQ_AXIS_ORDER{FREQ_AXIS_HZ, FREQ_AXIS_INDEX,
                                                     FREQ_AXIS_NORMALIZED};

// The configured text ("hz", "index", "normalized") as a mode; anything else is hertz.
int freq_axis_mode_from_config(const QString& text);
// The mode after `mode` in _FREQ_AXIS_ORDER.
int next_freq_axis_mode(int mode);
// "Frequency (Hz)", "Coefficient index", "Normalized frequency".
QString freq_axis_name(int mode);
// "Hz", "coefficient index", "normalized (0–0.5)".
QString freq_axis_status(int mode);
// "DFT frequency axis: {current}. Click for {next in lower case}."
QString freq_axis_tooltip(int mode);

struct SpectrumViewNames {
  QString title;          // "Time – periodogram"
  QString export_kind;    // "time_periodogram"
  QString spectrum_name;  // "periodogram"
  QString fft_kind;       // the status line's kind, "periodogram |X|²"
};
// `n` is the analysis length, named by the lag views' status text as their 2N transform.
SpectrumViewNames spectrum_view_names(dsp::SpectrumView view, long long n);

// "Discrete {name} (click for continuous spectrum)" or "Continuous {name} (click for discrete
// coefficients)".
QString dft_mode_tooltip(const QString& spectrum_name, bool discrete);
QString autocovariance_tooltip(bool on);
// The spectrum plot's left label: "C(τ)", "R(τ)", "|X(f)|²" or "|X(f)|".
QString spectrum_left_label(dsp::SpectrumView view);

}  // namespace kestrion
