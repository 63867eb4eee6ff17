// The radix-2 table: length rules, phase rules, transforms against a direct DFT, and the spectra.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "dsp/fft.h"
#include "support/test_support.h"

namespace {

using dsp::Complex;
using dsp::FftLookupTable;
using kestrion_test::random_samples;
using Travine::ErrorKind;

// Checks the transform against two slower references: direct_dft, which sums the definition, and
// reference_transform, which spells out the radix-2 stages for an exact comparison. Length and
// phase rules come first, then the spectra and the autocorrelation, on signals with known answers.
// The direct sum reads at most n samples, so short input counts as zero-padded and long input as
// cut off, the same rule the table follows. Everything else goes through an FftLookupTable built
// for one length.
std::vector<Complex> direct_dft(const std::vector<double>& x, std::size_t n) {
  std::vector<Complex> X(n);
  for (std::size_t k = 0; k < n; ++k) {
    Complex sum = 0.0;
    for (std::size_t m = 0; m < std::min(n, x.size()); ++m) {
      // Reducing k·m modulo n keeps the angle within one turn, where cosine and sine lose less
      // accuracy. For n = 1024 and k = m = 1023 the product 1046529 reduces to 1.
      const double angle =
          -2.0 * std::numbers::pi * static_cast<double>(k * m % n) / static_cast<double>(n);
      sum += x[m] * Complex(std::cos(angle), std::sin(angle));
    }
    X[k] = sum;
  }
  return X;
}

TEST(FftLength, IsPowerOfTwo) {
  // 1 counts as false although it is 2 to the power 0, and negative numbers are false whatever
  // their bits. The last case needs more than 32 bits.
  const struct {
    std::int64_t n;
    bool expected;
  } cases[] = {{1, false},
               {2, true},
               {0, false},
               {-2, false},
               {-4, false},
               {3, false},
               {4, true},
               {1000, false},
               {1024, true},
               {131072, true},
               {std::int64_t{1} << 40, true}};
  for (const auto& c : cases) EXPECT_EQ(dsp::is_power_of_two(c.n), c.expected) << c.n;
}

TEST(FftLength, NearestFftLength) {
  // Requests are held between 4 and 65536, and a tie goes to the smaller length: 3072 lies midway
  // between 2048 and 4096 and gives 2048, while 3073 gives 4096. The upper limit is half of the
  // longest table, 131072.
  const struct {
    std::int64_t request;
    std::int64_t expected;
  } cases[] = {{-7, 4},        {0, 4},         {4, 4},         {5, 4},
               {6, 4},         {7, 8},         {12, 8},        {1024, 1024},
               {3000, 2048},   {3072, 2048},   {3073, 4096},   {49152, 32768},
               {49153, 65536}, {65535, 65536}, {65536, 65536}, {1000000, 65536}};
  for (const auto& c : cases)
    EXPECT_EQ(dsp::nearest_fft_length(c.request), c.expected) << c.request;
}

TEST(FftLength, BitReverseIndices) {
  // With three bits, index 1 = 001 becomes 100 = 4 and 3 = 011 becomes 110 = 6, while 2 = 010
  // stays.
  EXPECT_EQ(dsp::bit_reverse_indices(8), (std::vector<std::int64_t>{0, 4, 2, 6, 1, 5, 3, 7}));
  EXPECT_EQ(dsp::bit_reverse_indices(4), (std::vector<std::int64_t>{0, 2, 1, 3}));
  EXPECT_EQ(dsp::bit_reverse_indices(2), (std::vector<std::int64_t>{0, 1}));
  // Length 1 has no bits to reverse. The function accepts it although a table of that length
  // cannot be built.
  EXPECT_EQ(dsp::bit_reverse_indices(1), (std::vector<std::int64_t>{0}));
}

TEST(FftLength, ConstructionFailures) {
  // 0, 1 and −4 are outside the range too, yet they get the power-of-two message, so that check
  // has to come before the range check.
  for (std::int64_t n : {0, 1, 3, 1000, -4}) {
    EXPECT_TRAVINE_ERROR(FftLookupTable(n), ErrorKind::InvalidValue,
                         "FFT length must be a power of 2, got " + std::to_string(n) + ".");
  }
  // Both are powers of two, one just below the smallest length and one just above the largest, so
  // they reach the range message.
  for (std::int64_t n : {2, 262144}) {
    EXPECT_TRAVINE_ERROR(FftLookupTable(n), ErrorKind::InvalidValue,
                         "FFT length must be between 4 and 131072.");
  }
  EXPECT_NO_THROW(FftLookupTable(4));
  EXPECT_NO_THROW(FftLookupTable(131072));
}

TEST(FftTable, HoldsTwiddlesAndPermutation) {
  const FftLookupTable table(8);
  EXPECT_EQ(table.n(), 8);
  // Both tables cover the full turn of n angles, although a radix-2 stage reads only the first
  // half.
  ASSERT_EQ(table.cos().size(), 8u);
  ASSERT_EQ(table.sin().size(), 8u);
  for (int k = 0; k < 8; ++k) {
    const double theta = 2.0 * std::numbers::pi * k / 8.0;
    EXPECT_EQ(table.cos()[k], std::cos(theta));
    // The sine is stored negated, so cos + i·sin read from the table is the forward factor
    // e^(−iθ). The inverse has to flip the sign back.
    EXPECT_EQ(table.sin()[k], -std::sin(theta));
  }
  EXPECT_EQ(table.rev(), dsp::bit_reverse_indices(8));
}

TEST(DftPhase, QuadrantsAndZeros) {
  // Two results differ from plain atan2. (−1, −0.0) gives 180 where atan2 gives −180, and (−0.0,
  // 0) gives 0 where atan2 gives 180. The sign of a zero therefore cannot change the phase.
  const struct {
    double re, im, expected;
  } cases[] = {{1, 1, 45},   {-1, -1, -135},  {0, -2, -90}, {0, 2, 90},
               {-1, 0, 180}, {-1, -0.0, 180}, {0, 0, 0},    {-0.0, 0, 0},
               {1, -1, -45}, {-1, 1, 135},    {2, 0, 0},    {1e-300, 1, 90}};
  for (const auto& c : cases) {
    EXPECT_NEAR(dsp::dft_phase_degrees(c.re, c.im), c.expected, 1e-12) << c.re << " " << c.im;
  }
  // Element by element over sequences.
  const std::vector<double> re{1, -1, 0};
  const std::vector<double> im{1, -1, -2};
  const std::vector<double> phase = dsp::dft_phase_degrees(re, im);
  ASSERT_EQ(phase.size(), 3u);
  EXPECT_NEAR(phase[0], 45, 1e-12);
  EXPECT_NEAR(phase[1], -135, 1e-12);
  EXPECT_NEAR(phase[2], -90, 1e-12);
  // Unequal lengths are refused, not cut to the shorter one, and the message gives both.
  EXPECT_TRAVINE_ERROR(dsp::dft_phase_degrees(re, std::vector<double>{1.0}),
                       ErrorKind::InvalidValue,
                       "dft_phase_degrees: real and imaginary parts differ in length (3 and 1).");
}

// Every length against a direct DFT, with inputs shorter than, equal to and longer than n.
TEST(FftTransform, MatchesDirectDft) {
  for (std::int64_t n = 4; n <= 1024; n *= 2) {
    const FftLookupTable table(n);
    // A single sample, just over half the table, a full table and seven samples too many. The
    // first two need zero-padding and the last must lose its tail.
    for (std::size_t count : {std::size_t{1}, static_cast<std::size_t>(n / 2 + 1),
                              static_cast<std::size_t>(n), static_cast<std::size_t>(n + 7)}) {
      const std::vector<double> x = random_samples(count, static_cast<unsigned>(n + count));
      const std::vector<Complex> fast = table.transform(x);
      const std::vector<Complex> slow = direct_dft(x, static_cast<std::size_t>(n));
      ASSERT_EQ(fast.size(), static_cast<std::size_t>(n));
      for (std::size_t k = 0; k < fast.size(); ++k) {
        ASSERT_NEAR(fast[k].real(), slow[k].real(), 1e-9)
            << "n=" << n << " count=" << count << " k=" << k;
        ASSERT_NEAR(fast[k].imag(), slow[k].imag(), 1e-9)
            << "n=" << n << " count=" << count << " k=" << k;
      }
    }
  }
}

// The stage-by-stage radix-2 transform exactly as written out: gather by rev, then for each stage
// length L the twiddles cos[j·n/L] ± i·sin[j·n/L] read from the table at stride.
std::vector<Complex> reference_transform(const FftLookupTable& table, std::vector<Complex> input,
                                         bool inverse) {
  // Sizes are taken from the table, and the resize below pads or cuts the input to match, so the
  // gather never reads past its end.
  const std::size_t n = static_cast<std::size_t>(table.n());
  input.resize(n);
  std::vector<Complex> x(n);
  // Gathering into a second vector avoids overwriting an input that is still needed. Afterwards
  // each stage can work in place on neighbouring blocks.
  for (std::size_t i = 0; i < n; ++i) x[i] = input[static_cast<std::size_t>(table.rev()[i])];
  for (std::size_t L = 2; L <= n; L *= 2) {
    const std::size_t h = L / 2;
    // One table of n angles serves every stage. For n = 8 and L = 4 the stride is 2, so j = 1
    // reads entry 2, a quarter turn, which is 2π·j/L.
    const std::size_t stride = n / L;
    for (std::size_t block = 0; block < n; block += L) {
      for (std::size_t j = 0; j < h; ++j) {
        const double w_re = table.cos()[j * stride];
        // The stored sine already has the forward sign, so it is the inverse that negates it.
        const double w_im = inverse ? -table.sin()[j * stride] : table.sin()[j * stride];
        // Both inputs are copied before either output is written, because the butterfly overwrites
        // the same two places.
        const Complex e = x[block + j];
        const Complex o = x[block + j + h];
        // Written out in real arithmetic so that the order of products and sums is fixed. The
        // exact comparison below depends on that order.
        const Complex t(w_re * o.real() - w_im * o.imag(), w_re * o.imag() + w_im * o.real());
        x[block + j] = Complex(e.real() + t.real(), e.imag() + t.imag());
        x[block + j + h] = Complex(e.real() - t.real(), e.imag() - t.imag());
      }
    }
  }
  // Only the inverse divides by n, so a forward transform followed by an inverse returns the input
  // at its own scale.
  if (inverse) {
    for (Complex& v : x)
      v = Complex(v.real() / static_cast<double>(n), v.imag() / static_cast<double>(n));
  }
  return x;
}

// The fused, vectorised stages do the same arithmetic in the same order: identical results.
TEST(FftTransform, BitForBitTheStageByStageAlgorithm) {
  for (std::int64_t n = 4; n <= 8192; n *= 2) {
    const FftLookupTable table(n);
    const std::vector<double> x =
        random_samples(static_cast<std::size_t>(n), static_cast<unsigned>(n));
    std::vector<Complex> complex_x(x.begin(), x.end());
    const std::vector<Complex> forward = table.transform(x);
    // Compared with ==, without a tolerance: a change in the order of operations that moves one
    // last bit fails here, even if it is just as accurate.
    ASSERT_EQ(forward, reference_transform(table, complex_x, false)) << n;
    // The inverse gets the forward result, so this direction is tested with input that is truly
    // complex.
    ASSERT_EQ(table.inverse_transform(forward), reference_transform(table, forward, true)) << n;
  }
}

TEST(FftTransform, EmptyInputAndImpulse) {
  const FftLookupTable table(16);
  // No samples means all padding, so every bin must be exactly zero.
  for (const Complex& value : table.transform({})) EXPECT_EQ(value, Complex(0.0, 0.0));
  // One sample at index 0 meets only the factor 1, so every bin has the value 1.
  const std::vector<double> impulse{1.0};
  for (const Complex& value : table.transform(impulse)) {
    EXPECT_DOUBLE_EQ(value.real(), 1.0);
    EXPECT_NEAR(value.imag(), 0.0, 1e-15);
  }
}

TEST(FftTransform, InverseRoundTripsComplexInput) {
  const FftLookupTable table(256);
  const std::vector<double> x = random_samples(256, 7);
  const std::vector<Complex> back = table.inverse_transform(table.transform(x));
  ASSERT_EQ(back.size(), 256u);
  for (std::size_t m = 0; m < 256; ++m) {
    EXPECT_NEAR(back[m].real(), x[m], 1e-14);
    EXPECT_NEAR(back[m].imag(), 0.0, 1e-14);
  }
  // A complex spectrum: the inverse of the impulse at k = 1 is e^(+i2πm/n)/n.
  std::vector<Complex> spectrum(3, Complex(0.0, 0.0));
  // Three bins for a table of 256: the missing ones count as zero. Bin 255, the mirror of bin 1,
  // is among them, so the result is a complex tone and not a real cosine.
  spectrum[1] = 1.0;
  const std::vector<Complex> tone = table.inverse_transform(spectrum);
  for (std::size_t m = 0; m < 256; ++m) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(m) / 256.0;
    // The amplitude is 1/256 because the inverse divides by the table's length.
    EXPECT_NEAR(tone[m].real(), std::cos(angle) / 256.0, 1e-16);
    EXPECT_NEAR(tone[m].imag(), std::sin(angle) / 256.0, 1e-16);
  }
}

TEST(FftSpectra, ConstantGivesItsMagnitudeAtDcAndPhaseBySign) {
  const FftLookupTable table(64);
  for (double c : {2.5, -2.5}) {
    const std::vector<double> x(64, c);
    const dsp::MagnitudePhaseSpectrum s = table.magnitude_phase_spectrum(x);
    // A real signal's upper bins mirror the lower ones, so the spectra keep n/2 + 1 = 33 bins,
    // from 0 to 32.
    ASSERT_EQ(s.bins.size(), 33u);
    EXPECT_EQ(s.bins.front(), 0.0);
    EXPECT_EQ(s.bins.back(), 32.0);
    // The magnitude is divided by n: the sum is 64 · 2.5 = 160, and 160/64 is 2.5.
    EXPECT_NEAR(s.magnitude[0], std::fabs(c), 1e-14);
    for (std::size_t k = 1; k < s.magnitude.size(); ++k) EXPECT_NEAR(s.magnitude[k], 0.0, 1e-14);
    // For −2.5 the DC bin lies on the negative real axis. The phase must be 180 and never −180,
    // whichever sign its zero imaginary part has.
    EXPECT_EQ(s.phase[0], c > 0 ? 0.0 : 180.0);
    const dsp::MagnitudeSpectrum m = table.magnitude_spectrum(x);
    EXPECT_EQ(m.bins, s.bins);
    EXPECT_EQ(m.magnitude, s.magnitude);
  }
}

TEST(FftSpectra, CosineOnABinReadsHalfItsAmplitude) {
  const std::int64_t n = 128;
  const FftLookupTable table(n);
  const double amplitude = 3.0;
  const int k0 = 10;
  std::vector<double> x(n);
  for (std::int64_t m = 0; m < n; ++m) {
    x[m] = amplitude *
           std::cos(2.0 * std::numbers::pi * k0 * static_cast<double>(m) / static_cast<double>(n));
  }
  const dsp::MagnitudePhaseSpectrum s = table.magnitude_phase_spectrum(x);
  // The cosine splits evenly between bin k0 and its mirror n − k0. The one-sided view does not
  // double the kept half, so 3 reads as 1.5.
  EXPECT_NEAR(s.magnitude[k0], amplitude / 2.0, 1e-13);
  // Phase is checked at this bin only; where the magnitude is just rounding noise, the angle is
  // arbitrary.
  EXPECT_NEAR(s.phase[k0], 0.0, 1e-9);
  EXPECT_NEAR(s.magnitude[k0 + 1], 0.0, 1e-13);
  const dsp::PeriodogramSpectrum p = table.periodogram_spectrum(x);
  ASSERT_EQ(p.periodogram.size(), 65u);
  // The periodogram is the squared magnitude without division by n: (3 · 128/2)² = 192² = 36864.
  EXPECT_NEAR(p.periodogram[k0], std::pow(amplitude * n / 2.0, 2), 1e-8);
  EXPECT_NEAR(p.periodogram[0], 0.0, 1e-20);
  // The magnitude view gives the same bins as the magnitude-and-phase view, off DC too.
  const dsp::MagnitudeSpectrum m = table.magnitude_spectrum(x);
  ASSERT_EQ(m.magnitude.size(), s.magnitude.size());
  for (std::size_t k = 0; k < m.magnitude.size(); ++k)
    EXPECT_NEAR(m.magnitude[k], s.magnitude[k], 1e-13) << k;
  EXPECT_NEAR(m.magnitude[k0], amplitude / 2.0, 1e-13);
}

TEST(FftAutocorrelation, OnesGiveATriangle) {
  const std::int64_t N = 32;
  // Twice as many points as samples, so a product shifted by up to N − 1 lands in the zero padding
  // and does not wrap round to the start.
  const FftLookupTable table(2 * N);
  const std::vector<double> ones(N, 1.0);
  const dsp::LagValues r = table.autocorrelation(ones, N);
  ASSERT_EQ(r.values.size(), static_cast<std::size_t>(N));
  for (std::int64_t tau = 0; tau < N; ++tau) {
    EXPECT_EQ(r.lags[tau], static_cast<double>(tau));
    // At lag tau, N − tau pairs of ones overlap, so the values fall from 32 at lag 0 to 1 at lag
    // 31. There is no division by the number of pairs.
    EXPECT_NEAR(r.values[tau], static_cast<double>(N - tau), 1e-12) << tau;
  }
  const dsp::LagValues c = table.autocorrelation(ones, N, true);
  for (std::int64_t tau = 0; tau < N; ++tau) {
    // With the flag set, each value for this input is lower by N/2 = 16, running from 16 at lag 0
    // down to −15 at lag 31.
    EXPECT_NEAR(c.values[tau], static_cast<double>(N) / 2.0 - static_cast<double>(tau), 1e-12)
        << tau;
  }
}

TEST(FftAutocorrelation, IsLinearAndLagCountIsClamped) {
  const std::int64_t N = 50;  // shorter than half the table: still linear
  // The last sample is at 49 and the largest lag is 49, which together stay below 128, so nothing
  // wraps.
  const FftLookupTable table(128);
  const std::vector<double> x = random_samples(N, 3);
  const dsp::LagValues r = table.autocorrelation(x, N);
  for (std::int64_t tau = 0; tau < N; ++tau) {
    double expected = 0.0;
    // The plain sum over overlapping pairs, without scaling or removal of the mean.
    for (std::int64_t m = 0; m + tau < N; ++m) expected += x[m] * x[m + tau];
    EXPECT_NEAR(r.values[tau], expected, 1e-12) << tau;
  }
  // A lag count of zero or less gives empty results and not an error, while a count above the
  // table's length is cut to that length, 128.
  EXPECT_TRUE(table.autocorrelation(x, 0).lags.empty());
  EXPECT_TRUE(table.autocorrelation(x, -3).values.empty());
  EXPECT_EQ(table.autocorrelation(x, 1000).values.size(), 128u);
}

}  // namespace
