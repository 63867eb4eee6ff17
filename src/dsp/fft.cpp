#include "dsp/fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <string>

#include "travine/core/errors.h"

namespace dsp {

bool is_power_of_two(std::int64_t n) { return n >= 2 && (n & (n - 1)) == 0; }

std::int64_t nearest_fft_length(std::int64_t n) {
  if (n <= MIN_FFT_LENGTH) return MIN_FFT_LENGTH;
  if (n >= MAX_FFT_LENGTH) return MAX_FFT_LENGTH;
  const std::int64_t lower = std::int64_t{1} << (std::bit_width(static_cast<std::uint64_t>(n)) - 1);
  const std::int64_t upper = 2 * lower;
  if (upper > MAX_FFT_LENGTH) return lower;
  return (n - lower) <= (upper - n) ? lower : upper;
}

std::vector<std::int64_t> bit_reverse_indices(std::int64_t n) {
  if (n <= 0) return {};
  const int bits = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(n))) - 1;
  std::vector<std::int64_t> rev(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const std::uint64_t low = static_cast<std::uint64_t>(i) & ((std::uint64_t{1} << bits) - 1);
    std::uint64_t reversed = 0;
    for (int b = 0; b < bits; ++b) reversed |= ((low >> b) & 1u) << (bits - 1 - b);
    rev[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(i) & ~((std::uint64_t{1} << bits) - 1)) | reversed);
  }
  return rev;
}

double dft_phase_degrees(double re, double im) {
  const double are = std::fabs(re);
  const double aim = std::fabs(im);
  double a;
  if (are == 0.0) {
    a = aim == 0.0 ? 0.0 : 90.0;
  } else {
    a = std::atan(aim / are) * (180.0 / std::numbers::pi);
  }
  // Zero, negative zero included, counts as non-negative.
  const bool re_neg = re < 0.0;
  const bool im_neg = im < 0.0;
  if (!re_neg) return im_neg ? -a : a;
  return im_neg ? a - 180.0 : 180.0 - a;
}

std::vector<double> dft_phase_degrees(std::span<const double> re, std::span<const double> im) {
  if (re.size() != im.size()) {
    throw Travine::InvalidValueError(
        "dft_phase_degrees: real and imaginary parts differ in length (" +
        std::to_string(re.size()) + " and " + std::to_string(im.size()) + ").");
  }
  std::vector<double> phase(re.size());
  for (std::size_t k = 0; k < re.size(); ++k) phase[k] = dft_phase_degrees(re[k], im[k]);
  return phase;
}

FftLookupTable::FftLookupTable(std::int64_t length) : n_(length) {
  if (!is_power_of_two(length)) {
    throw Travine::InvalidValueError("FFT length must be a power of 2, got " +
                                     std::to_string(length) + ".");
  }
  if (length < MIN_FFT_LENGTH || length > MAX_DOUBLE_FFT_LENGTH) {
    throw Travine::InvalidValueError("FFT length must be between " +
                                     std::to_string(MIN_FFT_LENGTH) + " and " +
                                     std::to_string(MAX_DOUBLE_FFT_LENGTH) + ".");
  }
  const auto n = static_cast<std::size_t>(n_);
  cos_.resize(n);
  sin_.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double theta = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n_);
    cos_[k] = std::cos(theta);
    sin_[k] = -std::sin(theta);
  }
  rev_ = bit_reverse_indices(n_);

  stage_re_.resize(n - 1);
  stage_im_.resize(n - 1);
  for (std::size_t h = 1; h < n; h *= 2) {
    const std::size_t stride = n / (2 * h);
    for (std::size_t j = 0; j < h; ++j) {
      stage_re_[h - 1 + j] = cos_[j * stride];
      stage_im_[h - 1 + j] = sin_[j * stride];
    }
  }
}

namespace {

// Two complex values, (re, im, re, im): one butterfly pair per vector operation. Built as an AVX2
// clone where the processor has it and as two SSE2 halves otherwise; the arithmetic is the same
// multiplications and additions in the same order either way, so both give identical results.
typedef double Pair __attribute__((vector_size(32)));
typedef long long PairIndex __attribute__((vector_size(32)));

// Twiddles j and j + 1 of a stage as pairs: (w_re, w_re) and (−w_im, w_im), so that
// W·O = w_re·(o_re, o_im) + w_im·(o_im, o_re) for both complex values of a pair at once.
struct TwiddlePair {
  Pair re;
  Pair im;
};

[[gnu::always_inline]] inline TwiddlePair twiddle_pair(const double* wr, const double* wi,
                                                       std::size_t j, double conj) {
  const double wi0 = conj * wi[j];
  const double wi1 = conj * wi[j + 1];
  return {Pair{wr[j], wr[j], wr[j + 1], wr[j + 1]}, Pair{-wi0, wi0, -wi1, wi1}};
}

// Vectors go through references, not by value: these are always inlined, and by-value vector
// arguments would only draw the compiler's note that the AVX calling convention differs.
[[gnu::always_inline]] inline void load_pair(const double* p, Pair& v) {
  __builtin_memcpy(&v, p, sizeof v);
}

[[gnu::always_inline]] inline void store_pair(double* p, const Pair& v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// t = W·o for both complex values of the pair.
[[gnu::always_inline]] inline void times(const TwiddlePair& w, const Pair& o, Pair& t) {
  const PairIndex swap_re_im = {1, 0, 3, 2};
  t = w.re * o + w.im * __builtin_shuffle(o, swap_re_im);
}

// The butterfly stages over `data` (n interleaved complex values in bit-reversed order). conj is
// +1 for the forward and −1 for the inverse transform (the conjugate twiddles). Two consecutive
// stages run in one pass over the buffer where they can: each group of four values goes through
// both stages' butterflies in registers, with the same operations as two separate passes.
__attribute__((target_clones("avx2", "default"))) void butterfly_stages(double* data, std::size_t n,
                                                                        const double* stage_re,
                                                                        const double* stage_im,
                                                                        double conj) {
  // L = 2: the only twiddle is 1.
  for (std::size_t i = 0; i < 2 * n; i += 4) {
    const double e_re = data[i];
    const double e_im = data[i + 1];
    const double o_re = data[i + 2];
    const double o_im = data[i + 3];
    data[i] = e_re + o_re;
    data[i + 1] = e_im + o_im;
    data[i + 2] = e_re - o_re;
    data[i + 3] = e_im - o_im;
  }
  std::size_t h = 2;
  // Stages L = 2h and L = 4h together.
  for (; 4 * h <= n; h *= 4) {
    const double* wr1 = stage_re + (h - 1);
    const double* wi1 = stage_im + (h - 1);
    const double* wr2 = stage_re + (2 * h - 1);
    const double* wi2 = stage_im + (2 * h - 1);
    for (std::size_t block = 0; block < n; block += 4 * h) {
      double* x0 = data + 2 * block;
      double* x1 = x0 + 2 * h;
      double* x2 = x1 + 2 * h;
      double* x3 = x2 + 2 * h;
      for (std::size_t j = 0; j < h; j += 2) {
        const TwiddlePair w1 = twiddle_pair(wr1, wi1, j, conj);
        const TwiddlePair w2 = twiddle_pair(wr2, wi2, j, conj);
        const TwiddlePair w2h = twiddle_pair(wr2, wi2, j + h, conj);
        Pair a, b, c, d, tb, td;
        load_pair(x0 + 2 * j, a);
        load_pair(x1 + 2 * j, b);
        load_pair(x2 + 2 * j, c);
        load_pair(x3 + 2 * j, d);
        times(w1, b, tb);
        times(w1, d, td);
        const Pair a1 = a + tb;
        const Pair b1 = a - tb;
        const Pair c1 = c + td;
        const Pair d1 = c - td;
        Pair tc, tdd;
        times(w2, c1, tc);
        times(w2h, d1, tdd);
        store_pair(x0 + 2 * j, a1 + tc);
        store_pair(x2 + 2 * j, a1 - tc);
        store_pair(x1 + 2 * j, b1 + tdd);
        store_pair(x3 + 2 * j, b1 - tdd);
      }
    }
  }
  // A last single stage when the number of stages after the first is odd.
  for (; h < n; h *= 2) {
    const double* wr = stage_re + (h - 1);
    const double* wi = stage_im + (h - 1);
    for (std::size_t block = 0; block < n; block += 2 * h) {
      double* e = data + 2 * block;
      double* o = e + 2 * h;
      for (std::size_t j = 0; j < h; j += 2) {
        Pair even, odd, t;
        load_pair(e + 2 * j, even);
        load_pair(o + 2 * j, odd);
        times(twiddle_pair(wr, wi, j, conj), odd, t);
        store_pair(e + 2 * j, even + t);
        store_pair(o + 2 * j, even - t);
      }
    }
  }
}

}  // namespace

void FftLookupTable::run_stages(Complex* buffer, bool inverse) const {
  // std::complex<double> is laid out as two doubles (real, imaginary).
  butterfly_stages(reinterpret_cast<double*>(buffer), static_cast<std::size_t>(n_),
                   stage_re_.data(), stage_im_.data(), inverse ? -1.0 : 1.0);
}

std::vector<Complex> FftLookupTable::transform(std::span<const double> samples) const {
  std::vector<Complex> buffer;
  transform_into(samples, buffer);
  return buffer;
}

void FftLookupTable::transform_into(std::span<const double> samples,
                                    std::vector<Complex>& out) const {
  const std::size_t n = static_cast<std::size_t>(n_);
  const auto count = static_cast<std::int64_t>(std::min(n, samples.size()));
  out.resize(n);
  // One gather applies the bit reversal; positions past the input are the zero padding.
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t source = rev_[i];
    out[i] = source < count ? Complex(samples[static_cast<std::size_t>(source)], 0.0)
                            : Complex(0.0, 0.0);
  }
  run_stages(out.data(), false);
}

std::vector<Complex> FftLookupTable::inverse_transform(std::span<const Complex> spectrum) const {
  const std::size_t n = static_cast<std::size_t>(n_);
  const auto count = static_cast<std::int64_t>(std::min(n, spectrum.size()));
  std::vector<Complex> buffer(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t source = rev_[i];
    if (source < count) buffer[i] = spectrum[static_cast<std::size_t>(source)];
  }
  run_stages(buffer.data(), true);
  const double scale = static_cast<double>(n_);
  for (Complex& value : buffer) value = Complex(value.real() / scale, value.imag() / scale);
  return buffer;
}

std::vector<double> FftLookupTable::single_sided_bins() const {
  std::vector<double> bins(static_cast<std::size_t>(n_ / 2 + 1));
  for (std::size_t k = 0; k < bins.size(); ++k) bins[k] = static_cast<double>(k);
  return bins;
}

LagValues FftLookupTable::autocorrelation(std::span<const double> samples, std::int64_t lags,
                                          bool remove_dc) const {
  std::vector<Complex> work;
  LagValues result;
  autocorrelation_into(samples, lags, remove_dc, work, result.values);
  result.lags.resize(result.values.size());
  for (std::size_t k = 0; k < result.lags.size(); ++k) result.lags[k] = static_cast<double>(k);
  return result;
}

void FftLookupTable::autocorrelation_into(std::span<const double> samples, std::int64_t lags,
                                          bool remove_dc, std::vector<Complex>& work,
                                          std::vector<double>& values) const {
  const std::size_t n = static_cast<std::size_t>(n_);
  transform_into(samples, work);
  for (Complex& value : work) {
    value = Complex(value.real() * value.real() + value.imag() * value.imag(), 0.0);
  }
  if (remove_dc) work[0] = Complex(0.0, 0.0);
  // The bit reversal is its own inverse, so swapping pairs reorders the power spectrum in place.
  for (std::size_t i = 0; i < n; ++i) {
    const auto j = static_cast<std::size_t>(rev_[i]);
    if (i < j) std::swap(work[i], work[j]);
  }
  run_stages(work.data(), true);

  const auto count = static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(lags, n_)));
  values.resize(count);
  const double scale = static_cast<double>(n_);
  for (std::size_t k = 0; k < count; ++k) values[k] = work[k].real() / scale;
}

MagnitudeSpectrum FftLookupTable::magnitude_spectrum(std::span<const double> samples) const {
  std::vector<Complex> work;
  MagnitudeSpectrum result{single_sided_bins(), {}};
  magnitude_into(samples, work, result.magnitude);
  return result;
}

void FftLookupTable::magnitude_into(std::span<const double> samples, std::vector<Complex>& work,
                                    std::vector<double>& magnitude) const {
  transform_into(samples, work);
  magnitude.resize(static_cast<std::size_t>(n_ / 2 + 1));
  const double scale = static_cast<double>(n_);
  for (std::size_t k = 0; k < magnitude.size(); ++k) {
    const double re = work[k].real();
    const double im = work[k].imag();
    magnitude[k] = std::sqrt(re * re + im * im) / scale;
  }
}

MagnitudePhaseSpectrum FftLookupTable::magnitude_phase_spectrum(
    std::span<const double> samples) const {
  std::vector<Complex> work;
  MagnitudePhaseSpectrum result{single_sided_bins(), {}, {}};
  magnitude_phase_into(samples, work, result.magnitude, result.phase);
  return result;
}

void FftLookupTable::magnitude_phase_into(std::span<const double> samples,
                                          std::vector<Complex>& work,
                                          std::vector<double>& magnitude,
                                          std::vector<double>& phase) const {
  transform_into(samples, work);
  magnitude.resize(static_cast<std::size_t>(n_ / 2 + 1));
  phase.resize(magnitude.size());
  const double scale = static_cast<double>(n_);
  for (std::size_t k = 0; k < magnitude.size(); ++k) {
    const double re = work[k].real();
    const double im = work[k].imag();
    magnitude[k] = std::sqrt(re * re + im * im) / scale;
    phase[k] = dft_phase_degrees(re, im);
  }
}

PeriodogramSpectrum FftLookupTable::periodogram_spectrum(std::span<const double> samples) const {
  std::vector<Complex> work;
  PeriodogramSpectrum result{single_sided_bins(), {}};
  periodogram_into(samples, work, result.periodogram);
  return result;
}

void FftLookupTable::periodogram_into(std::span<const double> samples, std::vector<Complex>& work,
                                      std::vector<double>& periodogram) const {
  transform_into(samples, work);
  periodogram.resize(static_cast<std::size_t>(n_ / 2 + 1));
  for (std::size_t k = 0; k < periodogram.size(); ++k) {
    const double re = work[k].real();
    const double im = work[k].imag();
    periodogram[k] = re * re + im * im;
  }
}

}  // namespace dsp
