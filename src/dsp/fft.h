#pragma once
// Radix-2 FFT over a table of twiddle factors built once per length, and the single-sided spectra
// and the linear autocorrelation of a frame computed with it.
//
// Conventions: the forward transform is unscaled, the inverse is scaled by 1/n; spectra hold the
// coefficients k = 0 … n/2 (DC and Nyquist included); bins and lags are indices held as doubles.

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace dsp {

using Complex = std::complex<double>;

inline constexpr std::int64_t MIN_FFT_LENGTH = 4;
inline constexpr std::int64_t MAX_FFT_LENGTH = 65536;
// Room for the 2N-point transform of the autocorrelation of a frame of MAX_FFT_LENGTH samples.
inline constexpr std::int64_t MAX_DOUBLE_FFT_LENGTH = 2 * MAX_FFT_LENGTH;

// True when n >= 2 and n is a power of two (1 is not accepted).
bool is_power_of_two(std::int64_t n);

// Snaps a requested analysis length to a power of two in [MIN_FFT_LENGTH, MAX_FFT_LENGTH]; a value
// exactly halfway between two powers of two goes to the lower one (3072 -> 2048, 3073 -> 4096).
std::int64_t nearest_fft_length(std::int64_t n);

// Element i is i with its b low bits reversed, b = bit_width(n) - 1; meant for powers of two.
std::vector<std::int64_t> bit_reverse_indices(std::int64_t n);

// The phase of re + i·im in degrees, in [-180, 180]. Zero (negative zero included) counts as
// non-negative, so a negative real value gives +180 and an exact zero gives 0. No magnitude
// threshold: a rounding residue gets its own angle.
double dft_phase_degrees(double re, double im);
// Element by element; the two inputs must have the same length.
std::vector<double> dft_phase_degrees(std::span<const double> re, std::span<const double> im);

struct MagnitudeSpectrum {
  std::vector<double> bins;
  std::vector<double> magnitude;  // |X[k]| / n
};

struct MagnitudePhaseSpectrum {
  std::vector<double> bins;
  std::vector<double> magnitude;  // |X[k]| / n
  std::vector<double> phase;      // degrees
};

struct PeriodogramSpectrum {
  std::vector<double> bins;
  std::vector<double> periodogram;  // |X[k]|², neither divided by n nor doubled
};

struct LagValues {
  std::vector<double> lags;
  std::vector<double> values;
};

// The twiddle factors, bit-reversal permutation and transforms of one power-of-two length from
// MIN_FFT_LENGTH to MAX_DOUBLE_FFT_LENGTH. Immutable once built: its owner replaces the whole
// table when the length changes. Inputs of any length are zero-padded or cut to n.
class FftLookupTable {
 public:
  // Throws InvalidValueError when the length is not a power of two, or is outside
  // [MIN_FFT_LENGTH, MAX_DOUBLE_FFT_LENGTH].
  explicit FftLookupTable(std::int64_t length);

  std::int64_t n() const { return n_; }
  const std::vector<double>& cos() const { return cos_; }  // cos(2πk/n)
  const std::vector<double>& sin() const { return sin_; }  // −sin(2πk/n): cos + i·sin = e^(−i2πk/n)
  const std::vector<std::int64_t>& rev() const { return rev_; }

  // X[k] = Σ x[m]·e^(−i2πkm/n), unscaled.
  std::vector<Complex> transform(std::span<const double> samples) const;
  // x[m] = (1/n)·Σ X[k]·e^(+i2πkm/n).
  std::vector<Complex> inverse_transform(std::span<const Complex> spectrum) const;

  // The linear autocorrelation r[τ] = Σ x[m]·x[m+τ] of N samples when the table has 2N points,
  // for τ = 0 … min(lags, n) − 1; not normalised. remove_dc zeroes the DC power first (the
  // autocovariance up to the constant (Σx)²/n).
  LagValues autocorrelation(std::span<const double> samples, std::int64_t lags,
                            bool remove_dc = false) const;
  MagnitudeSpectrum magnitude_spectrum(std::span<const double> samples) const;
  MagnitudePhaseSpectrum magnitude_phase_spectrum(std::span<const double> samples) const;
  PeriodogramSpectrum periodogram_spectrum(std::span<const double> samples) const;

  // The same computations into caller-owned buffers, resized to fit, with `work` holding the
  // transform: a loop that keeps its buffers allocates nothing after its first pass.
  void transform_into(std::span<const double> samples, std::vector<Complex>& out) const;
  void autocorrelation_into(std::span<const double> samples, std::int64_t lags, bool remove_dc,
                            std::vector<Complex>& work, std::vector<double>& values) const;
  void magnitude_into(std::span<const double> samples, std::vector<Complex>& work,
                      std::vector<double>& magnitude) const;
  void magnitude_phase_into(std::span<const double> samples, std::vector<Complex>& work,
                            std::vector<double>& magnitude, std::vector<double>& phase) const;
  void periodogram_into(std::span<const double> samples, std::vector<Complex>& work,
                        std::vector<double>& periodogram) const;

 private:
  // The butterfly stages over a buffer already in bit-reversed order.
  void run_stages(Complex* buffer, bool inverse) const;
  std::vector<double> single_sided_bins() const;

  std::int64_t n_;
  std::vector<double> cos_;
  std::vector<double> sin_;
  std::vector<std::int64_t> rev_;
  // The same twiddles regrouped per stage so that each stage reads them contiguously: for stage
  // length L = 2h they sit at [h − 1, 2h − 1), element j being (cos_[j·n/L], sin_[j·n/L]).
  std::vector<double> stage_re_;
  std::vector<double> stage_im_;
};

}  // namespace dsp
