// Welch's averaged spectrum: the step an overlap gives, the segments counted and averaged, the
// two scalings on a sinusoid of known power, and the errors.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stop_token>
#include <vector>

#include "dsp/welch.h"
#include "support/test_support.h"
#include "travine/core/errors.h"

namespace {

using dsp::PowerScaling;
using dsp::WelchOptions;
using kestrion_test::random_samples;

TEST(Welch, StepFromOverlap) {
  const struct {
    std::int64_t segment;
    double overlap;
    std::int64_t step;
  } cases[] = {
      {4096, 50.0, 2048}, {100, 30.0, 70},  // N·0.7 would round to 69.999… and floor to 69
      {7, 0.0, 7},        {9, 50.0, 4},     // 4.5 rounded down
      {100, 33.3, 66},    {3, 99.0, 1},     // 0.03 rounded down is 0: at least 1
      {10, 100.0, 1},     {1, 0.0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dsp::welch_step(c.segment, c.overlap), c.step) << c.segment << " " << c.overlap;
  }
  for (const double bad : {-1.0, 100.5, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(dsp::welch_step(16, bad), Travine::InvalidValueError) << bad;
  }
  EXPECT_THROW(dsp::welch_step(0, 50.0), Travine::InvalidValueError);
}

TEST(Welch, AveragesEverySegmentsScaledPower) {
  const std::vector<double> signal = random_samples(1000, 4);
  WelchOptions options;
  options.segment = 64;
  options.overlap_percent = 25.0;  // step 48: segments at 0, 48, …, 912
  options.window_kind = "blackman_harris_4";
  options.fs = 200.0;
  const auto psd = dsp::welch_psd(dsp::samples_of(signal), options);
  ASSERT_TRUE(psd);
  EXPECT_EQ(psd->segments, 20);
  EXPECT_EQ(psd->fs, 200.0);
  ASSERT_EQ(psd->frequency.size(), 33u);
  EXPECT_EQ(psd->frequency[32], 100.0);

  // The same segments as frames of the short-time spectrum, averaged here.
  const dsp::ShortTimeSpectrum engine(64, "blackman_harris_4");
  const std::vector<std::int64_t> starts = dsp::every_frame_start(1000, 64, 48);
  dsp::FramePowerOptions frame_options;
  frame_options.fs = 200.0;
  std::vector<double> rows;
  engine.compute(dsp::samples_of(signal), starts, frame_options, rows);
  for (std::size_t k = 0; k < 33; ++k) {
    double mean = 0.0;
    for (std::size_t f = 0; f < starts.size(); ++f) mean += rows[f * 33 + k];
    mean /= static_cast<double>(starts.size());
    EXPECT_NEAR(psd->psd[k], mean, 1e-13 * mean) << k;
  }
}

TEST(Welch, ScalingsOnASinusoidOfKnownPower) {
  // A cosine of amplitude 3 on bin 8 of 64 samples: power 4.5, one-sided all in that bin with the
  // rectangular window, whatever the (odd or even) segment position.
  const double amplitude = 3.0;
  std::vector<double> signal(64 * 10);
  for (std::size_t m = 0; m < signal.size(); ++m) {
    signal[m] = amplitude * std::cos(2.0 * std::numbers::pi * 8.0 * static_cast<double>(m) / 64.0);
  }
  WelchOptions options;
  options.segment = 64;
  options.overlap_percent = 50.0;
  options.fs = 1000.0;
  options.scaling = PowerScaling::spectrum;
  const auto spectrum = dsp::welch_psd(dsp::samples_of(signal), options);
  ASSERT_TRUE(spectrum);
  EXPECT_EQ(spectrum->segments, 19);
  EXPECT_NEAR(spectrum->psd[8], amplitude * amplitude / 2.0, 1e-12);
  EXPECT_NEAR(spectrum->psd[7], 0.0, 1e-12);

  // Density spreads the same power over the bin width fs/N (for the rectangular window).
  options.scaling = PowerScaling::density;
  const auto density = dsp::welch_psd(dsp::samples_of(signal), options);
  EXPECT_NEAR(density->psd[8] * 1000.0 / 64.0, amplitude * amplitude / 2.0, 1e-12);

  // Without fs, frequencies are in cycles per sample.
  options.fs = 1.0;
  EXPECT_EQ(dsp::welch_psd(dsp::samples_of(signal), options)->frequency[8], 0.125);
}

TEST(Welch, OddSegmentsDoubleUpToTheLastBin) {
  // A constant: all power at 0 Hz, never doubled; a cosine at the highest bin of an odd segment
  // is doubled like every other bin but 0.
  std::vector<double> signal(45);
  for (std::size_t m = 0; m < signal.size(); ++m) {
    signal[m] = std::cos(2.0 * std::numbers::pi * 4.0 * static_cast<double>(m) / 9.0);
  }
  WelchOptions options;
  options.segment = 9;
  options.overlap_percent = 0.0;
  options.scaling = PowerScaling::spectrum;
  const auto psd = dsp::welch_psd(dsp::samples_of(signal), options);
  ASSERT_EQ(psd->psd.size(), 5u);
  EXPECT_EQ(psd->segments, 5);
  EXPECT_NEAR(psd->psd[4], 0.5, 1e-12);

  const std::vector<double> constant(16, 2.0);
  options.segment = 8;
  const auto dc = dsp::welch_psd(dsp::samples_of(constant), options);
  EXPECT_NEAR(dc->psd[0], 4.0, 1e-12);
}

TEST(Welch, ErrorsAndStopping) {
  const std::vector<double> signal = random_samples(100, 1);
  WelchOptions options;
  options.segment = 101;
  EXPECT_THROW(dsp::welch_psd(dsp::samples_of(signal), options), Travine::InvalidValueError);
  options.segment = 16;
  options.window_kind = "hamming";
  EXPECT_THROW(dsp::welch_psd(dsp::samples_of(signal), options), Travine::InvalidValueError);
  options.window_kind = "rectangular";
  options.fs = -1.0;
  EXPECT_THROW(dsp::welch_psd(dsp::samples_of(signal), options), Travine::InvalidValueError);

  options.fs = 1.0;
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(dsp::welch_psd(dsp::samples_of(signal), options, stop.get_token()));

  // A range of a source: the slice's own samples only.
  const auto whole = dsp::welch_psd(dsp::slice(dsp::samples_of(signal), 20, 32), options);
  const std::vector<double> part(signal.begin() + 20, signal.begin() + 52);
  const auto direct = dsp::welch_psd(dsp::samples_of(part), options);
  EXPECT_EQ(whole->psd, direct->psd);
  EXPECT_THROW(dsp::slice(dsp::samples_of(signal), 90, 11), Travine::InvalidValueError);
}

}  // namespace
