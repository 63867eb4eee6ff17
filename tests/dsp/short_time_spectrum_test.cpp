// Frame powers against a direct DFT of the tapered frame, the scaling and one-sided doubling for
// odd and even frames, where frames are placed (every frame, or one per pixel column), the split
// between threads, stopping, and the errors.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "dsp/short_time_spectrum.h"
#include "dsp/signal_windows.h"
#include "support/test_support.h"
#include "travine/core/errors.h"

namespace {

using dsp::FramePowerOptions;
using dsp::PowerScaling;
using dsp::ShortTimeSpectrum;
using kestrion_test::random_samples;

// |X[k]|², k = 0 … n/2, of the frame tapered by the catalogue window, by the defining sum.
std::vector<double> direct_power(const double* frame, std::int64_t n, const std::string& kind) {
  dsp::DftWindowCache cache;
  cache.set_kind(kind);
  const std::vector<double>& w = cache.samples(n);
  std::vector<double> power(static_cast<std::size_t>(n / 2 + 1));
  for (std::size_t k = 0; k < power.size(); ++k) {
    long double re = 0.0L, im = 0.0L;
    for (std::int64_t m = 0; m < n; ++m) {
      const long double angle = -2.0L * std::numbers::pi_v<long double> *
                                static_cast<long double>(k) * static_cast<long double>(m) /
                                static_cast<long double>(n);
      const long double x = static_cast<long double>(frame[m] * w[static_cast<std::size_t>(m)]);
      re += x * std::cos(angle);
      im += x * std::sin(angle);
    }
    power[k] = static_cast<double>(re * re + im * im);
  }
  return power;
}

double window_sum(const std::vector<double>& w, bool squares) {
  double s = 0.0;
  for (const double x : w) s += squares ? x * x : x;
  return s;
}

TEST(ShortTimeSpectrum, FramesAreTheScaledOneSidedPowerOfTheTaperedFrame) {
  const struct {
    std::int64_t n;
    std::string kind;
    PowerScaling scaling;
  } cases[] = {
      {64, "rectangular", PowerScaling::density},
      {64, "blackman_harris_4", PowerScaling::spectrum},
      {33, "hft95", PowerScaling::density},
      {33, "ultraspherical", PowerScaling::spectrum},
      {10, "flat_top_duda", PowerScaling::density},
      {7, "ultraspherical_jh", PowerScaling::density},
  };
  const std::vector<double> signal = random_samples(300, 11);
  const std::vector<std::int64_t> starts{0, 5, 200};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + std::to_string(c.n));
    const ShortTimeSpectrum engine(c.n, c.kind);
    ASSERT_EQ(engine.bins(), c.n / 2 + 1);
    FramePowerOptions options;
    options.fs = 250.0;
    options.scaling = c.scaling;
    std::vector<double> power;
    ASSERT_TRUE(engine.compute(dsp::samples_of(signal), starts, options, power));
    ASSERT_EQ(power.size(), starts.size() * static_cast<std::size_t>(engine.bins()));

    const double scale = c.scaling == PowerScaling::density
                             ? 1.0 / (250.0 * window_sum(engine.window(), true))
                             : 1.0 / std::pow(window_sum(engine.window(), false), 2);
    for (std::size_t f = 0; f < starts.size(); ++f) {
      const std::vector<double> expected = direct_power(signal.data() + starts[f], c.n, c.kind);
      for (std::size_t k = 0; k < expected.size(); ++k) {
        // Doubled but at 0 and, for even n, at n/2, which have no mirror image.
        const bool single = k == 0 || (c.n % 2 == 0 && k == expected.size() - 1);
        const double want = expected[k] * scale * (single ? 1.0 : 2.0);
        EXPECT_NEAR(power[f * expected.size() + k], want, 1e-12 * want)
            << "frame " << f << " bin " << k;
      }
    }
  }
}

TEST(ShortTimeSpectrum, DecibelsAndFrequencies) {
  const std::vector<double> signal = random_samples(64, 3);
  const ShortTimeSpectrum engine(16, "blackman");
  const std::vector<std::int64_t> starts{0, 48};
  FramePowerOptions options;
  std::vector<double> linear, decibels;
  engine.compute(dsp::samples_of(signal), starts, options, linear);
  options.decibels = true;
  engine.compute(dsp::samples_of(signal), starts, options, decibels);
  for (std::size_t i = 0; i < linear.size(); ++i) {
    EXPECT_NEAR(decibels[i], 10.0 * std::log10(linear[i]), 1e-12);
  }
  EXPECT_EQ(dsp::power_to_decibels(1.0), 0.0);
  EXPECT_NEAR(dsp::power_to_decibels(0.0), -3000.0, 1e-9);
  EXPECT_TRUE(std::isnan(dsp::power_to_decibels(-1.0)));
  EXPECT_EQ(dsp::power_to_decibels(std::numeric_limits<double>::infinity()),
            std::numeric_limits<double>::infinity());
  // Across the whole range of finite powers, and about √2 where the mantissa folds.
  std::vector<double> powers;
  for (double p = 1e-280; p < 1e300; p *= 1.37) powers.push_back(p);
  for (const double m : {1.4142135623730951, 1.4142135623730949, 0.70710678118654746, 1.0}) {
    powers.push_back(m);
    powers.push_back(std::nextafter(m, 0.0));
  }
  powers.push_back(std::numeric_limits<double>::max());
  std::vector<double> converted = powers;
  dsp::power_to_decibels(converted);
  for (std::size_t i = 0; i < powers.size(); ++i) {
    EXPECT_NEAR(converted[i], 10.0 * std::log10(powers[i]), 1e-12) << powers[i];
  }
  // One value that is not a finite power sends the row the exact way, each value as it should.
  for (const double odd :
       {std::numeric_limits<double>::infinity(), -2.0, std::numeric_limits<double>::quiet_NaN()}) {
    std::vector<double> row{1.0, odd, 100.0};
    dsp::power_to_decibels(row);
    EXPECT_EQ(row[0], 0.0);
    EXPECT_EQ(row[2], 20.0);
    const double expected = 10.0 * std::log10(odd);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(row[1])) << odd;
    } else {
      EXPECT_EQ(row[1], expected) << odd;
    }
  }
  std::vector<double> negative_zero{-0.0};  // a zero all the same
  dsp::power_to_decibels(negative_zero);
  EXPECT_NEAR(negative_zero[0], -3000.0, 1e-9);
  EXPECT_EQ(dsp::one_sided_frequencies(8, 1000.0),
            (std::vector<double>{0.0, 125.0, 250.0, 375.0, 500.0}));
  EXPECT_EQ(dsp::one_sided_frequencies(5, 1.0), (std::vector<double>{0.0, 0.2, 0.4}));
}

TEST(ShortTimeSpectrum, EveryWholeFrameOnTheHop) {
  const struct {
    std::int64_t length, frame, hop;
    std::vector<std::int64_t> starts;
  } cases[] = {
      {10, 4, 2, {0, 2, 4, 6}},  // the last frame ends exactly at the end
      {11, 4, 3, {0, 3, 6}},     // 9 + 4 > 11: no partial frame
      {4, 4, 1, {0}},           {3, 4, 1, {}},
      {20, 4, 8, {0, 8, 16}},  // a hop longer than the frame leaves gaps
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dsp::every_frame_start(c.length, c.frame, c.hop), c.starts)
        << c.length << " " << c.frame << " " << c.hop;
  }
  EXPECT_THROW(dsp::every_frame_start(10, 4, 0), Travine::InvalidValueError);
  EXPECT_THROW(dsp::every_frame_start(10, 0, 1), Travine::InvalidValueError);
}

TEST(ShortTimeSpectrum, FramesOfAViewAreEveryFrameOrOnePerColumn) {
  // Grid frames of 8 on a hop of 4 have centres 4, 8, 12, …: those in [10, 30) start at 8 … 24.
  dsp::FramePlacement every = dsp::view_frame_starts(1000, 8, 4, 10, 30, 5);
  EXPECT_FALSE(every.one_per_column);
  EXPECT_EQ(every.starts, (std::vector<std::int64_t>{8, 12, 16, 20, 24}));

  // Six grid frames for six columns are still every frame; five frames for four columns are one
  // per column, centred on each column's middle (12.5, 17.5, …): half a frame back, rounded.
  dsp::FramePlacement columns = dsp::view_frame_starts(1000, 8, 4, 10, 34, 6);
  EXPECT_FALSE(columns.one_per_column);
  EXPECT_EQ(columns.starts.size(), 6u);
  columns = dsp::view_frame_starts(1000, 8, 4, 10, 30, 4);
  EXPECT_TRUE(columns.one_per_column);
  EXPECT_EQ(columns.starts, (std::vector<std::int64_t>{9, 14, 19, 24}));

  // A long view in few columns costs as many frames as columns, whatever its length.
  const std::int64_t huge = std::int64_t{1} << 40;
  columns = dsp::view_frame_starts(huge, 1024, 512, 0, huge, 1500);
  EXPECT_TRUE(columns.one_per_column);
  EXPECT_EQ(columns.starts.size(), 1500u);
  EXPECT_LE(columns.starts.back(), huge - 1024);

  // Near the ends, per-column frames are moved inside the channel.
  columns = dsp::view_frame_starts(100, 16, 1, 0, 100, 10);
  EXPECT_EQ(columns.starts.front(), 0);
  EXPECT_EQ(columns.starts.back(), 84);
  for (std::size_t c = 1; c < columns.starts.size(); ++c) {
    EXPECT_LE(columns.starts[c - 1], columns.starts[c]);
  }

  EXPECT_TRUE(dsp::view_frame_starts(7, 8, 4, 0, 7, 10).starts.empty());  // shorter than a frame
  EXPECT_TRUE(dsp::view_frame_starts(100, 8, 4, 50, 50, 10).starts.empty());  // empty view
  EXPECT_TRUE(dsp::view_frame_starts(100, 8, 4, 0, 100, 0).starts.empty());   // no columns
}

TEST(ShortTimeSpectrum, ThreadsGiveTheSameRowsAndReadEachSampleAboutOnce) {
  const std::vector<double> signal = random_samples(200000, 5);
  std::atomic<std::int64_t> read{0};
  dsp::SampleSource source = dsp::samples_of(signal);
  const auto plain = source.read;
  source.read = [&read, plain](std::int64_t start, std::int64_t count, double* out) {
    read += count;
    plain(start, count, out);
  };
  const ShortTimeSpectrum engine(1024, "nuttall");
  const std::vector<std::int64_t> starts = dsp::every_frame_start(signal.size(), 1024, 512);
  ASSERT_EQ(engine.lanes_for(starts.size(), 2), 2);
  FramePowerOptions one, two;
  one.threads = 1;
  two.threads = 2;
  std::vector<double> a, b;
  ASSERT_TRUE(engine.compute(source, starts, one, a));
  EXPECT_LE(read.load(), static_cast<std::int64_t>(signal.size()) * 21 / 20);
  ASSERT_TRUE(engine.compute(source, starts, two, b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(engine.lanes_for(3, 2), 1);  // too little work to share
}

TEST(ShortTimeSpectrum, StopsBetweenFrames) {
  const std::vector<double> signal = random_samples(1 << 18, 9);
  const ShortTimeSpectrum engine(256, "blackman");
  const std::vector<std::int64_t> starts = dsp::every_frame_start(signal.size(), 256, 256);

  std::stop_source before;
  before.request_stop();
  std::vector<double> power;
  std::atomic<int> frames{0};
  EXPECT_FALSE(engine.for_each_frame(
      dsp::samples_of(signal), starts, 2, [&](int, std::size_t, auto) { ++frames; },
      before.get_token()));
  EXPECT_EQ(frames.load(), 0);

  // A view change while the frames are computed: the rest is dropped.
  std::stop_source during;
  EXPECT_FALSE(engine.for_each_frame(
      dsp::samples_of(signal), starts, 2,
      [&](int, std::size_t, auto) {
        if (++frames == 10) during.request_stop();
      },
      during.get_token()));
  EXPECT_LT(frames.load(), static_cast<int>(starts.size()) / 2);
}

TEST(ShortTimeSpectrum, Errors) {
  EXPECT_THROW(ShortTimeSpectrum(64, "hann"), Travine::InvalidValueError);
  EXPECT_THROW(ShortTimeSpectrum(0, "rectangular"), Travine::InvalidValueError);
  // The Dolph–Chebyshev design has no window of 2 samples.
  EXPECT_THROW(ShortTimeSpectrum(2, "ultraspherical"), Travine::TravineError);
  // The half circle of 2 samples is all zero: nothing to scale by.
  const ShortTimeSpectrum silent(2, "ultraspherical_jh");
  EXPECT_THROW(silent.bin_factors(PowerScaling::density, 1.0), Travine::InvalidValueError);
  EXPECT_THROW(silent.bin_factors(PowerScaling::spectrum, 1.0), Travine::InvalidValueError);

  const ShortTimeSpectrum engine(16, "rectangular");
  EXPECT_THROW(engine.bin_factors(PowerScaling::density, 0.0), Travine::InvalidValueError);
  const std::vector<double> signal(100, 1.0);
  std::vector<double> power;
  const std::vector<std::int64_t> outside{85};
  EXPECT_THROW(engine.compute(dsp::samples_of(signal), outside, {}, power),
               Travine::InvalidValueError);

  // A source that fails on one thread stops the others and its error comes through.
  const std::vector<double> long_signal(1 << 18, 1.0);
  dsp::SampleSource failing = dsp::samples_of(long_signal);
  failing.read = [](std::int64_t start, std::int64_t, double*) {
    if (start > 0) throw Travine::TypeError("no numbers here");
  };
  const std::vector<std::int64_t> starts = dsp::every_frame_start(long_signal.size(), 16, 16);
  FramePowerOptions two;
  two.threads = 2;
  EXPECT_THROW(engine.compute(failing, starts, two, power), Travine::TypeError);
}

TEST(ShortTimeSpectrum, SpectrogramOfAWholeSource) {
  const std::vector<double> signal = random_samples(100, 2);
  FramePowerOptions options;
  options.fs = 10.0;
  const dsp::Spectrogram s = dsp::spectrogram(dsp::samples_of(signal), 20, 30, "blackman", options);
  EXPECT_EQ(s.time, (std::vector<double>{1.0, 4.0, 7.0}));  // centres 10, 40, 70 at 10 Hz
  ASSERT_EQ(s.frequency.size(), 11u);
  EXPECT_EQ(s.frequency.back(), 5.0);
  EXPECT_EQ(s.power.size(), 33u);
}

}  // namespace
