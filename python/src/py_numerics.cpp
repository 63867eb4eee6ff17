// The numerics: the catalogue of spectral windows, the window designs of Windows_Class, the FFT
// table and the frame pipeline behind the spectrum views, Welch's averaged spectrum, the
// spectrogram and the amplitude distribution. Samples come back as float64 numpy arrays that own
// their buffers; frames and signals go in as anything numpy turns into float64.

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "dsp/amplitude_distribution.h"
#include "dsp/fft.h"
#include "dsp/frame_spectrum.h"
#include "dsp/short_time_spectrum.h"
#include "dsp/signal_windows.h"
#include "dsp/welch.h"
#include "dsp/windows_class.h"
#include "py_bindings.h"
#include "py_values.h"

namespace travine_py {

namespace {

using py::arg;
using Samples = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Borrows the array's buffer without copying, so the span is valid only while the array lives; the
// bindings use it within the call that holds the argument. The c_style and forcecast flags of
// Samples make the data contiguous float64 first. size() counts the elements of all dimensions, so
// a 2-D input is read as one row-major sequence.
std::span<const double> span_of(const Samples& samples) {
  return {samples.data(), static_cast<std::size_t>(samples.size())};
}

// Copies the values into a new numpy array, so the result does not depend on the vector's
// lifetime. An empty vector gives an array of length 0.
py::object complex_array(const std::vector<dsp::Complex>& values) {
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

// The integer counterpart of complex_array: counts reach numpy as int64 instead of being turned
// into floating point.
py::object int64_array(const std::vector<std::int64_t>& values) {
  py::array_t<std::int64_t> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

// Welch's averaged spectrum, the spectrogram and the amplitude distribution of whole signals.
void bind_spectral_estimates(py::module_& m) {
  // Has to be registered before welch and spectrogram are bound: pybind11 converts a default
  // argument to a Python object when the binding is made, and PowerScaling.density is a default of
  // both.
  py::enum_<dsp::PowerScaling>(m, "PowerScaling",
                               "density: |X|^2 / (fs sum(w^2)), per hertz; spectrum: |X|^2 / "
                               "sum(w)^2, a sinusoid's power at its bin.")
      .value("density", dsp::PowerScaling::density)
      .value("spectrum", dsp::PowerScaling::spectrum);

  // No constructor is bound, so Python gets instances from welch. The array properties run their
  // getter on each access and build a new array, so a loop should read frequency or psd once and
  // keep it.
  py::class_<dsp::PowerSpectralDensity>(m, "PowerSpectralDensity",
                                        "Welch's averaged one-sided power spectrum.")
      .def_readonly("fs", &dsp::PowerSpectralDensity::fs)
      .def_readonly("segments", &dsp::PowerSpectralDensity::segments,
                    "How many segments were averaged.")
      .def_property_readonly(
          "frequency", [](const dsp::PowerSpectralDensity& p) { return to_numpy(p.frequency); },
          "k fs / N for k = 0 .. N/2.")
      .def_property_readonly(
          "psd", [](const dsp::PowerSpectralDensity& p) { return to_numpy(p.psd); },
          "The averaged scaled power at each frequency.");
  // With the defaults, segments of 256 samples start every 128, since 256 * (100 - 50) / 100 =
  // 128. An overlap of 99.9 would give 0.256, which floors to 0 and is raised to 1.
  m.def(
      "welch",
      [](const Samples& samples, double fs, std::int64_t segment, double overlap,
         const std::string& window, dsp::PowerScaling scaling) {
        dsp::WelchOptions options;
        options.segment = segment;
        options.overlap_percent = overlap;
        options.window_kind = window;
        options.scaling = scaling;
        options.fs = fs;
        // Long signals would otherwise block other Python threads. From here to the return no
        // Python object may be created or have its reference count changed; span_of just reads the
        // array's pointer and size, and the argument keeps the array alive. The lock is taken
        // again when this guard is destroyed, before pybind11 converts the result.
        py::gil_scoped_release unlocked;
        return *dsp::welch_psd(dsp::samples_of(span_of(samples)), options);
      },
      arg("samples"), arg("fs") = 1.0, arg("segment") = 256, arg("overlap") = 50.0,
      arg("window") = std::string(dsp::DEFAULT_WINDOW_KIND),
      arg("scaling") = dsp::PowerScaling::density,
      "Welch's power spectral density: segments of `segment` samples every "
      "floor(segment (100 - overlap) / 100) samples (at least 1), tapered by the symmetric "
      "catalogue window, not detrended, one-sided, averaged.");

  // Carries its own time and frequency axes; their lengths also give the shape of power, so the
  // three have to stay consistent.
  py::class_<dsp::Spectrogram>(m, "Spectrogram", "The one-sided power of every whole frame.")
      .def_readonly("fs", &dsp::Spectrogram::fs)
      .def_property_readonly(
          "time", [](const dsp::Spectrogram& s) { return to_numpy(s.time); },
          "Each frame's centre in seconds.")
      .def_property_readonly(
          "frequency", [](const dsp::Spectrogram& s) { return to_numpy(s.frequency); },
          "k fs / N for k = 0 .. N/2.")
      .def_property_readonly(
          "power",
          [](const dsp::Spectrogram& s) {
            // The power is stored as one flat run, frame after frame, and numpy gives it its two
            // dimensions; reshape raises if the size does not match. For example 1024 samples with
            // frame 256 and hop 128 give 7 whole frames of 129 frequencies, so 903 values become
            // shape (7, 129).
            return to_numpy(s.power).attr("reshape")(s.time.size(), s.frequency.size());
          },
          "One row per frame, one column per frequency.");
  m.def(
      "spectrogram",
      [](const Samples& samples, double fs, std::int64_t frame, std::int64_t hop,
         const std::string& window, dsp::PowerScaling scaling, bool decibels) {
        dsp::FramePowerOptions options;
        options.fs = fs;
        options.scaling = scaling;
        options.decibels = decibels;
        // The same rule as in welch: the options are filled before the lock is released, and the
        // work below touches no Python reference counts.
        py::gil_scoped_release unlocked;
        return dsp::spectrogram(dsp::samples_of(span_of(samples)), frame, hop, window, options);
      },
      arg("samples"), arg("fs") = 1.0, arg("frame") = 256, arg("hop") = 128,
      arg("window") = std::string(dsp::DEFAULT_WINDOW_KIND),
      arg("scaling") = dsp::PowerScaling::density, arg("decibels") = false,
      "The spectrogram: frame k covers samples [k hop, k hop + frame), whole frames only, "
      "tapered by the symmetric catalogue window, not detrended, its one-sided scaled power "
      "(in dB with decibels).");

  // Presents the nested histogram and moments as one flat set of properties, so Python does not
  // see the inner structs. There is one more edge than there are counts: 10 bins have 11 edges.
  py::class_<dsp::AmplitudeDistribution>(
      m, "AmplitudeDistribution",
      "A histogram with numpy.histogram's bins and counts, and the population moments.")
      .def_property_readonly(
          "edges", [](const dsp::AmplitudeDistribution& d) { return to_numpy(d.histogram.edges); },
          "The bins + 1 bin edges.")
      .def_property_readonly(
          "counts",
          [](const dsp::AmplitudeDistribution& d) { return int64_array(d.histogram.counts); },
          "The values in each bin (int64).")
      .def_property_readonly(
          "density",
          [](const dsp::AmplitudeDistribution& d) -> py::object {
            // An empty vector stands for a density that was not requested. Returning None keeps
            // that case apart from an array with no elements.
            if (d.histogram.density.empty()) return py::none();
            return to_numpy(d.histogram.density);
          },
          "Counts / bin width / total, or None unless asked for.")
      .def_property_readonly(
          "count", [](const dsp::AmplitudeDistribution& d) { return d.moments.count; },
          "The finite values.")
      .def_readonly("non_finite", &dsp::AmplitudeDistribution::non_finite,
                    "NaN and infinite values, left out.")
      .def_property_readonly("mean",
                             [](const dsp::AmplitudeDistribution& d) { return d.moments.mean; })
      .def_property_readonly(
          "standard_deviation",
          [](const dsp::AmplitudeDistribution& d) { return d.moments.standard_deviation; },
          "Population (ddof = 0).")
      .def_property_readonly(
          "skewness", [](const dsp::AmplitudeDistribution& d) { return d.moments.skewness; },
          "m3 / m2^1.5 (biased, as scipy.stats.skew).")
      .def_property_readonly(
          "kurtosis", [](const dsp::AmplitudeDistribution& d) { return d.moments.kurtosis; },
          "m4 / m2^2 - 3 (Fisher, biased, as scipy.stats.kurtosis).");
  // None for bins arrives as an empty optional through the converters in pybind11/stl.h, and a
  // number arrives as the bin count to use.
  m.def(
      "amplitude_distribution",
      [](const Samples& samples, std::optional<std::int64_t> bins, bool density) {
        dsp::HistogramOptions options;
        options.bins = bins;
        options.density = density;
        // Released after the options are complete, as in welch; the result becomes a Python object
        // once the lock is held again.
        py::gil_scoped_release unlocked;
        return *dsp::amplitude_distribution(dsp::samples_of(span_of(samples)), options);
      },
      arg("samples"), arg("bins") = py::none(), arg("density") = false,
      "Histogram (bins, or the Freedman-Diaconis count when None) and moments of the finite "
      "values.");
}

}  // namespace

// Runs once, while the module is imported. An enum has to be registered ahead of a binding that
// uses one of its values as a default, so keep that order when moving blocks. Classes are likewise
// best registered before functions that return them, so that the generated signatures show the
// Python names.
void bind_numerics(py::module_& m) {
  // The catalogue.
  py::list types;
  // The explicit std::string conversions give pybind11 plain text for each (key, label) pair, in
  // catalogue order.
  for (const dsp::WindowType& type : dsp::WINDOW_TYPES) {
    types.append(py::make_tuple(std::string(type.key), std::string(type.label)));
  }
  // Converted from the list to a tuple, so Python code cannot add or reorder entries of the shared
  // catalogue.
  m.attr("WINDOW_TYPES") = py::tuple(types);
  m.attr("DEFAULT_WINDOW_KIND") = std::string(dsp::DEFAULT_WINDOW_KIND);
  m.def(
      "window_label", [](const std::string& kind) { return std::string(dsp::window_label(kind)); },
      arg("kind"), "The menu label of a window kind; 'Rectangular' for an unknown kind.");
  m.def(
      "window_builder",
      [](const std::string& kind) -> py::object {
        // The lookup happens here, but no samples are computed until the returned function is
        // called. An unknown kind therefore shows up at once as None, while a length the builder
        // refuses raises later, from that call.
        std::optional<dsp::WindowBuilder> builder = dsp::window_builder(kind);
        if (!builder) return py::none();
        // The builder is captured by value because the Python function outlives this call and the
        // local optional.
        return py::cpp_function(
            [build = *builder](std::int64_t length) { return to_numpy(build(length)); },
            arg("length"), "The window's samples for `length` as a float64 array.");
      },
      arg("kind"),
      "The builder (length -> samples) of a window kind, or None for an unknown kind.");
  m.def(
      "_resample",
      [](const Samples& window, std::int64_t length) {
        // Works from a borrowed view of the input and returns a new array, so the caller's window
        // is left unchanged.
        return to_numpy(dsp::_resample(span_of(window), length));
      },
      arg("window"), arg("length"),
      "The window linearly interpolated onto `length` evenly spaced positions.");

  // Stateful: set_kind chooses the window that later samples calls return. The samples come back
  // in an array with its own buffer, so one obtained earlier keeps its values after the kind or
  // length changes. A length of 0 or less is treated as 1.
  py::class_<dsp::DftWindowCache>(
      m, "DftWindowCache",
      "The current window kind's samples, rebuilt only when the kind or length changes.")
      .def(py::init<>())
      .def_property_readonly("kind", &dsp::DftWindowCache::kind, "The selected kind.")
      .def("set_kind", &dsp::DftWindowCache::set_kind, arg("kind"),
           "Selects a kind (an unknown key selects the default kind).")
      .def(
          "samples",
          [](dsp::DftWindowCache& c, std::int64_t length) { return to_numpy(c.samples(length)); },
          arg("length"), "The window of max(1, length) samples for the current kind.");

  // The designs.
  py::class_<dsp::FlatTopDesign>(m, "FlatTopDesign",
                                 "A perfectly flat-top design: weights, positions, coefficients.")
      .def_property_readonly(
          "w", [](const dsp::FlatTopDesign& d) { return to_numpy(d.w); }, "The weights.")
      .def_property_readonly(
          "n", [](const dsp::FlatTopDesign& d) { return to_numpy(d.n); }, "The positions -N .. N.")
      .def_property_readonly(
          "a", [](const dsp::FlatTopDesign& d) { return to_numpy(d.a); },
          "The cosine coefficients.");

  using W = dsp::Windows_Class;
  // Kept in a variable because the two helpers below add methods to it. No constructor is bound,
  // so calling Windows_Class() from Python raises a TypeError; the class serves as a namespace.
  auto windows =
      py::class_<W>(m, "Windows_Class", "The spectral window builders, as static methods.");
  // Binds a builder that takes just a length. The inner lambda captures the function pointer by
  // value: the binding is called long after bind_numerics has returned, when a reference to the
  // parameter would dangle. The outer capture by reference is fine because the helper is used only
  // inside this function.
  const auto fixed = [&](const char* name, std::vector<double> (*build)(std::int64_t)) {
    windows.def_static(
        name, [build](std::int64_t N) { return to_numpy(build(N)); }, arg("N"),
        "The window of N samples (a single 1.0 below 2) as a float64 array.");
  };
  // The Python names repeat the C++ ones letter for letter, spelling included, since callers look
  // the methods up by these strings. Another builder with this signature needs one more line here.
  fixed("Blackman_E_Win", &W::Blackman_E_Win);
  fixed("Blackman_Win", &W::Blackman_Win);
  fixed("Nuttal_Win", &W::Nuttal_Win);
  fixed("Blackman_Nuttal_Win", &W::Blackman_Nuttal_Win);
  fixed("Blackman_Harris_4th_Win", &W::Blackman_Harris_4th_Win);
  fixed("Blackman_Harris_7th_Win", &W::Blackman_Harris_7th_Win);
  fixed("Low_Side_Lobe_Win", &W::Low_Side_Lobe_Win);
  fixed("Flat_Top_HFT70_Win", &W::Flat_Top_HFT70_Win);
  fixed("Flat_Top_HFT95_Win", &W::Flat_Top_HFT95_Win);
  fixed("Flat_Top_HFT90D_Win", &W::Flat_Top_HFT90D_Win);
  fixed("Flat_Top_HFT116D_Win", &W::Flat_Top_HFT116D_Win);
  fixed("Flat_Top_HFT144D_Win", &W::Flat_Top_HFT144D_Win);
  fixed("Flat_Top_HFT196D_Win", &W::Flat_Top_HFT196D_Win);
  fixed("Flat_Top_HFT223D_Win", &W::Flat_Top_HFT223D_Win);
  fixed("Flat_Top_HFT248D_Win", &W::Flat_Top_HFT248D_Win);
  // A second helper because these builders take an extra bool and so have a different pointer
  // type, which fixed would not accept. C++ default arguments do not travel through a function
  // pointer, so the default of normwin is stated here.
  const auto normalisable = [&](const char* name,
                                std::vector<double> (*build)(std::int64_t, bool)) {
    windows.def_static(
        name, [build](std::int64_t N, bool normwin) { return to_numpy(build(N, normwin)); },
        arg("N"), arg("normwin") = false,
        "The flat-top window of N samples; with normwin, divided by its peak.");
  };
  normalisable("Flat_Top_ISO_Win", &W::Flat_Top_ISO_Win);
  normalisable("Flat_Top_E_ISO_Win", &W::Flat_Top_E_ISO_Win);
  normalisable("Flat_Top_P401_Win", &W::Flat_Top_P401_Win);
  // The remaining methods have signatures that fit neither helper, so they are bound one by one.
  windows
      .def_static(
          "_cosine_window",
          [](std::int64_t N, const Samples& coeffs) {
            // Coefficients may be a list or an integer array; they are converted to float64 before
            // the call, and the borrowed span ends with it.
            return to_numpy(W::_cosine_window(N, span_of(coeffs)));
          },
          arg("N"), arg("coeffs"))
      .def_static(
          "UltraSpherical_Win",
          [](std::int64_t N, double RdB, double alpha) {
            return to_numpy(W::UltraSpherical_Win(N, RdB, alpha));
          },
          arg("N"), arg("RdB"), arg("alpha"))
      .def_static(
          "UltraSpherical_JH_Win",
          [](std::int64_t N, double alpha, bool normwin) {
            // Here normwin defaults to True, while the flat-top builders above default to False,
            // so code that switches between them should pass it explicitly.
            return to_numpy(W::UltraSpherical_JH_Win(N, alpha, normwin));
          },
          arg("N"), arg("alpha"), arg("normwin") = true)
      .def_static(
          "UltraSphericalPoly",
          [](double x, std::int64_t M, double alpha) { return W::UltraSphericalPoly(x, M, alpha); },
          arg("x"), arg("M"), arg("alpha"))
      .def_static("EstZero", &W::EstZero, arg("k"), arg("M"), arg("alpha"))
      .def_static("UltraSphericalx0", &W::UltraSphericalx0, arg("RdB"), arg("M"), arg("alpha"))
      .def_static(
          "Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win",
          [](std::int64_t N, std::int64_t M, std::int64_t D0, std::int64_t DN, const Samples& delt,
             bool normwin) {
            // Returns a FlatTopDesign, not a bare array. That class is registered above, which
            // lets pybind11 convert the result; its w, n and a become arrays when they are read.
            return W::Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(N, M, D0, DN, span_of(delt),
                                                                     normwin);
          },
          arg("N"), arg("M"), arg("D0"), arg("DN"), arg("delt"), arg("normwin") = false);

  // The FFT and the spectrum views.
  m.attr("MIN_FFT_LENGTH") = dsp::MIN_FFT_LENGTH;
  m.attr("MAX_FFT_LENGTH") = dsp::MAX_FFT_LENGTH;
  // Gives a length that FftLookupTable can take, whatever the request: requests beyond either
  // limit end up at that limit.
  m.def("nearest_fft_length", &dsp::nearest_fft_length, arg("n"),
        "A requested analysis length snapped to a power of two from MIN_FFT_LENGTH to "
        "MAX_FFT_LENGTH.");
  // 1 is rejected although it is 2 to the power 0, so a length of 1 does not count as a usable
  // power of two.
  m.def("is_power_of_two", &dsp::is_power_of_two, arg("n"),
        "True when n >= 2 and n is a power of two.");

  // The length is fixed at construction, and the methods below take the table as const, so one
  // table can be reused for many inputs; another length needs another table.
  py::class_<dsp::FftLookupTable>(
      m, "FftLookupTable",
      "The radix-2 FFT of one power-of-two length; inputs are zero-padded or cut.")
      .def(py::init<std::int64_t>(), arg("length"))
      .def_property_readonly("n", &dsp::FftLookupTable::n)
      .def(
          "transform",
          [](const dsp::FftLookupTable& t, const Samples& x) {
            // Returns all n complex values without scaling, whereas the magnitude methods below
            // divide by n and stop at n/2.
            return complex_array(t.transform(span_of(x)));
          },
          arg("samples"), "X[k] = sum x[m] e^(-i 2 pi k m / n), unscaled (complex128).")
      .def(
          "magnitude_spectrum",
          [](const dsp::FftLookupTable& t, const Samples& x) {
            // The result is a local that is not used again, so its vectors are handed over by
            // move. For n = 8 there are 5 bins, 0 to 4; eight ones give X[0] = 8 and so a
            // magnitude of 1 in bin 0.
            dsp::MagnitudeSpectrum s = t.magnitude_spectrum(span_of(x));
            return py::make_tuple(to_numpy(std::move(s.bins)), to_numpy(std::move(s.magnitude)));
          },
          arg("samples"), "(bins, |X[k]| / n) for k = 0 .. n/2.")
      .def(
          "magnitude_phase_spectrum",
          [](const dsp::FftLookupTable& t, const Samples& x) {
            // Computes magnitude and phase from one transform call, so both arrays share the same
            // bins and can be indexed together.
            dsp::MagnitudePhaseSpectrum s = t.magnitude_phase_spectrum(span_of(x));
            return py::make_tuple(to_numpy(std::move(s.bins)), to_numpy(std::move(s.magnitude)),
                                  to_numpy(std::move(s.phase)));
          },
          arg("samples"), "(bins, |X[k]| / n, phase in degrees) for k = 0 .. n/2.")
      .def(
          "periodogram_spectrum",
          [](const dsp::FftLookupTable& t, const Samples& x) {
            // Squared but not divided by n, so it is not the square of the magnitude above: eight
            // ones with n = 8 give 64 in bin 0, where the magnitude is 1.
            dsp::PeriodogramSpectrum s = t.periodogram_spectrum(span_of(x));
            return py::make_tuple(to_numpy(std::move(s.bins)), to_numpy(std::move(s.periodogram)));
          },
          arg("samples"), "(bins, |X[k]|^2) for k = 0 .. n/2.")
      .def(
          "autocorrelation",
          [](const dsp::FftLookupTable& t, const Samples& x, std::int64_t lags, bool remove_dc) {
            // The table must have twice as many points as there are samples. An FFT correlation is
            // circular, and the zero padding keeps the end of the frame from wrapping onto its
            // start: 4 samples need an 8-point table.
            dsp::LagValues s = t.autocorrelation(span_of(x), lags, remove_dc);
            return py::make_tuple(to_numpy(std::move(s.lags)), to_numpy(std::move(s.values)));
          },
          arg("samples"), arg("lags"), arg("remove_dc") = false,
          "(lags, r[tau]) of N samples when the table has 2N points; not normalised.");

  // Registered ahead of is_lag_view, transform_length and FramePipeline, which take it as an
  // argument.
  py::enum_<dsp::SpectrumView>(m, "SpectrumView", "What the frame pipeline computes.")
      .value("magnitude", dsp::SpectrumView::magnitude)
      .value("magnitude_phase", dsp::SpectrumView::magnitude_phase)
      .value("periodogram", dsp::SpectrumView::periodogram)
      .value("autocorrelation", dsp::SpectrumView::autocorrelation)
      .value("autocovariance", dsp::SpectrumView::autocovariance);
  // Must come before FramePipeline, whose compute uses TaperFailure.propagate as a default that is
  // converted at binding time.
  py::enum_<dsp::TaperFailure>(
      m, "TaperFailure",
      "When a window cannot be built at a frame's length: raise, or taper with ones.")
      .value("propagate", dsp::TaperFailure::propagate)
      .value("use_rectangular", dsp::TaperFailure::use_rectangular);
  m.def("is_lag_view", &dsp::is_lag_view, arg("view"),
        "True for the autocorrelation and autocovariance.");
  // For n = 1024 a lag view needs 2048 points, the room that the autocorrelation's zero padding
  // takes; the other views need 1024.
  m.def("transform_length", &dsp::transform_length, arg("view"), arg("n"),
        "The transform length a view needs for an analysis length n: 2n for lag views, else n.");

  // The meaning of values depends on the view that produced it, which is not stored here, so the
  // caller has to remember it. Without a phase the property is an empty array, not None, so test
  // its size.
  py::class_<dsp::FrameSpectrum>(m, "FrameSpectrum", "The view of one frame.")
      .def_property_readonly(
          "values", [](const dsp::FrameSpectrum& s) { return to_numpy(s.values); },
          "|X[k]|/N, |X[k]|^2 or r[tau].")
      .def_property_readonly(
          "phase", [](const dsp::FrameSpectrum& s) { return to_numpy(s.phase); },
          "Degrees for magnitude_phase; else empty.")
      .def_readonly(
          "rectangular_taper", &dsp::FrameSpectrum::rectangular_taper,
          "The window failed at this frame's length and the frame was tapered with ones.");

  // Holds the length, view and window kind between frames; the setters change them for later
  // compute calls, and results already returned are separate objects. It is meant to be kept and
  // fed frame after frame, as table_builds and taper_builds let a caller confirm that tables and
  // tapers are being reused.
  py::class_<dsp::FramePipeline>(
      m, "FramePipeline",
      "One analysis frame to its view: tapered by the catalogue window of its own "
      "length, zero-padded to the transform length, then transformed.")
      .def(py::init<std::int64_t, dsp::SpectrumView, std::string_view>(), arg("n"), arg("view"),
           arg("window_kind") = std::string(dsp::DEFAULT_WINDOW_KIND))
      .def_property_readonly("n", &dsp::FramePipeline::n)
      .def_property_readonly("view", &dsp::FramePipeline::view)
      .def_property_readonly("window_kind", &dsp::FramePipeline::window_kind)
      .def("set_length", &dsp::FramePipeline::set_length, arg("n"))
      .def("set_view", &dsp::FramePipeline::set_view, arg("view"))
      .def("set_window_kind", &dsp::FramePipeline::set_window_kind, arg("kind"))
      .def(
          "compute",
          [](dsp::FramePipeline& p, const Samples& frame, dsp::TaperFailure on_failure) {
            // The C++ method fills an object supplied by its caller; a new one per call means an
            // earlier result is not overwritten. Unlike welch, this keeps the interpreter lock, so
            // threads sharing a pipeline do not run its computation at the same time. With
            // use_rectangular, check rectangular_taper to learn whether the window was replaced.
            dsp::FrameSpectrum out;
            p.compute(span_of(frame), out, on_failure);
            return out;
          },
          arg("frame"), arg("on_failure") = dsp::TaperFailure::propagate,
          "The view of a frame of at most n samples (longer frames are cut).")
      .def_property_readonly("table_builds", &dsp::FramePipeline::table_builds)
      .def_property_readonly("taper_builds", &dsp::FramePipeline::taper_builds);

  // Registers its own enum and result classes before the functions that need them, so it does not
  // rely on the FFT or pipeline bindings above.
  bind_spectral_estimates(m);
}

}  // namespace travine_py
