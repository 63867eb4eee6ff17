// The frame pipeline: each view against the table's own spectra of the tapered frame, the table
// and taper rebuilt only when they must be, the rectangular stand-in for windows that cannot
// be built at a short frame's length, and several frames at once giving the same results.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/frame_spectrum.h"
#include "support/test_support.h"

namespace {

using dsp::FramePipeline;
using dsp::FrameSpectrum;
using dsp::SpectrumView;
using dsp::TaperFailure;
using kestrion_test::random_samples;

// The frame tapered by a freshly built window of its own length.
std::vector<double> tapered(const std::vector<double>& frame, const std::string& kind) {
  dsp::DftWindowCache cache;
  cache.set_kind(kind);
  const std::vector<double>& window = cache.samples(static_cast<std::int64_t>(frame.size()));
  std::vector<double> out(frame.size());
  for (std::size_t i = 0; i < frame.size(); ++i) out[i] = frame[i] * window[i];
  return out;
}

TEST(FramePipeline, EveryViewIsTheTablesSpectrumOfTheTaperedFrame) {
  const struct {
    std::string kind;
    std::size_t frame_length;  // 64 is a full frame; shorter ones are zero-padded
  } cases[] = {{"rectangular", 64},
               {"blackman", 64},
               {"hft95", 40},
               {"ultraspherical", 9},
               {"flat_top_duda", 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + std::to_string(c.frame_length));
    const std::vector<double> frame = random_samples(c.frame_length, 7);
    const std::vector<double> x = tapered(frame, c.kind);
    const dsp::FftLookupTable table(64);
    const dsp::FftLookupTable double_table(128);
    FrameSpectrum out;

    FramePipeline pipeline(64, SpectrumView::magnitude, c.kind);
    pipeline.compute(frame, out);
    EXPECT_EQ(out.values, table.magnitude_spectrum(x).magnitude);
    EXPECT_TRUE(out.phase.empty());
    EXPECT_FALSE(out.rectangular_taper);

    pipeline.set_view(SpectrumView::magnitude_phase);
    pipeline.compute(frame, out);
    const dsp::MagnitudePhaseSpectrum mp = table.magnitude_phase_spectrum(x);
    EXPECT_EQ(out.values, mp.magnitude);
    EXPECT_EQ(out.phase, mp.phase);

    pipeline.set_view(SpectrumView::periodogram);
    pipeline.compute(frame, out);
    EXPECT_EQ(out.values, table.periodogram_spectrum(x).periodogram);
    EXPECT_TRUE(out.phase.empty()) << "the phase of an earlier view must not linger";

    pipeline.set_view(SpectrumView::autocorrelation);
    pipeline.compute(frame, out);
    EXPECT_EQ(out.values, double_table.autocorrelation(x, 64).values);
    ASSERT_EQ(out.values.size(), 64u);

    pipeline.set_view(SpectrumView::autocovariance);
    pipeline.compute(frame, out);
    EXPECT_EQ(out.values, double_table.autocorrelation(x, 64, true).values);
  }
}

TEST(FramePipeline, LagViewsOfAConstantFrame) {
  // Ones through a rectangular window: r[τ] = N − τ; without the DC power C(τ) = N/2 − τ.
  const std::vector<double> ones(16, 1.0);
  FrameSpectrum out;
  for (const SpectrumView view : {SpectrumView::autocorrelation, SpectrumView::autocovariance}) {
    FramePipeline pipeline(16, view);
    pipeline.compute(ones, out);
    ASSERT_EQ(out.values.size(), 16u);
    for (std::size_t tau = 0; tau < 16; ++tau) {
      const double expected =
          (view == SpectrumView::autocorrelation ? 16.0 : 8.0) - static_cast<double>(tau);
      EXPECT_NEAR(out.values[tau], expected, 1e-12) << tau;
    }
  }
}

TEST(FramePipeline, TableIsReplacedOnlyWhenTheTransformLengthChanges) {
  FramePipeline pipeline(1024, SpectrumView::magnitude);
  EXPECT_EQ(pipeline.table().n(), 1024);
  EXPECT_EQ(pipeline.table_builds(), 1u);
  const dsp::FftLookupTable* first = &pipeline.table();

  pipeline.set_length(1024);
  pipeline.set_view(SpectrumView::periodogram);
  pipeline.set_view(SpectrumView::magnitude_phase);
  EXPECT_EQ(pipeline.table_builds(), 1u);
  EXPECT_EQ(&pipeline.table(), first);

  pipeline.set_view(SpectrumView::autocorrelation);  // 2N
  EXPECT_EQ(pipeline.table().n(), 2048);
  pipeline.set_view(SpectrumView::autocovariance);  // the same 2N table
  EXPECT_EQ(pipeline.table_builds(), 2u);

  pipeline.set_length(65536);
  EXPECT_EQ(pipeline.table().n(), 131072);
  EXPECT_EQ(pipeline.n(), 65536);
  EXPECT_EQ(pipeline.table_builds(), 3u);

  EXPECT_TRAVINE_ERROR(FramePipeline(1000, SpectrumView::magnitude),
                       Travine::ErrorKind::InvalidValue,
                       "FramePipeline: N must be a power of two from 4 to 65536, got 1000");
  EXPECT_TRAVINE_ERROR(FramePipeline(131072, SpectrumView::magnitude),
                       Travine::ErrorKind::InvalidValue,
                       "FramePipeline: N must be a power of two from 4 to 65536, got 131072");
}

TEST(FramePipeline, TaperIsBuiltOncePerKindAndFrameLength) {
  FramePipeline pipeline(256, SpectrumView::magnitude, "hft95");
  FrameSpectrum out;
  const std::vector<double> frame = random_samples(256, 3);
  for (int step = 0; step < 5; ++step) pipeline.compute(frame, out);
  EXPECT_EQ(pipeline.taper_builds(), 1u);

  EXPECT_FALSE(pipeline.set_window_kind("hft95"));  // the kind in use: nothing happens
  pipeline.compute(frame, out);
  EXPECT_EQ(pipeline.taper_builds(), 1u);

  EXPECT_TRUE(pipeline.set_window_kind("blackman"));
  EXPECT_EQ(pipeline.window_kind(), "blackman");
  pipeline.compute(frame, out);
  EXPECT_EQ(pipeline.taper_builds(), 2u);

  pipeline.compute(std::span(frame).first(100), out);  // a short final frame: its own window
  EXPECT_EQ(pipeline.taper_builds(), 3u);

  EXPECT_TRUE(pipeline.set_window_kind("no such window"));
  EXPECT_EQ(pipeline.window_kind(), "rectangular");
}

TEST(FramePipeline, ShortFramesTheKindCannotTaper) {
  // Some designed windows cannot be built for a few samples. Propagating keeps the builder's
  // error; the stand-in tapers with ones, which every kind would give at the same length.
  FrameSpectrum out;
  FrameSpectrum rectangular;
  int fallbacks = 0;
  for (const dsp::WindowType& type : dsp::WINDOW_TYPES) {
    for (std::size_t length = 1; length <= 8; ++length) {
      SCOPED_TRACE(std::string(type.key) + " " + std::to_string(length));
      const std::vector<double> frame = random_samples(length, static_cast<unsigned>(length));
      FramePipeline pipeline(16, SpectrumView::magnitude, type.key);
      ASSERT_NO_THROW(pipeline.compute(frame, out, TaperFailure::use_rectangular));
      if (!out.rectangular_taper) continue;
      ++fallbacks;
      EXPECT_THROW(pipeline.compute(frame, out, TaperFailure::propagate), Travine::TravineError);
      FramePipeline plain(16, SpectrumView::magnitude);
      plain.compute(frame, rectangular);
      pipeline.compute(frame, out, TaperFailure::use_rectangular);
      EXPECT_EQ(out.values, rectangular.values);
    }
  }
  EXPECT_GT(fallbacks, 0) << "ultraspherical cannot be built below 3 samples";

  FramePipeline ultraspherical(16, SpectrumView::magnitude, "ultraspherical");
  EXPECT_TRAVINE_ERROR(ultraspherical.compute(std::vector<double>{1.0}, out),
                       Travine::ErrorKind::DivisionByZero, "EstZero: division by zero (degree 0)");
}

TEST(FramePipeline, OneSampleFrameGivesAFlatSpectrum) {
  // |x0 · w(1)| / N in every bin, w(1) = 1 for every kind that can be built at length 1.
  FramePipeline pipeline(1024, SpectrumView::magnitude, "blackman");
  FrameSpectrum out;
  pipeline.compute(std::vector<double>{-2.5}, out);
  ASSERT_EQ(out.values.size(), 513u);
  for (double v : out.values) EXPECT_DOUBLE_EQ(v, 2.5 / 1024.0);

  pipeline.compute(std::vector<double>{}, out);  // an empty frame: silence
  for (double v : out.values) EXPECT_EQ(v, 0.0);

  // A frame longer than N is cut to N.
  const std::vector<double> long_frame = random_samples(40, 5);
  FramePipeline short_pipeline(32, SpectrumView::periodogram);
  short_pipeline.compute(long_frame, out);
  FrameSpectrum cut;
  short_pipeline.compute(std::span(long_frame).first(32), cut);
  EXPECT_EQ(out.values, cut.values);
}

TEST(FramePipeline, SeveralFramesAtOnceGiveEachFramesOwnView) {
  // compute_all splits frames of one length between two threads when the work is large enough
  // (here at 4096 and 16384, not at 64); frames of other lengths, a frame too short for the kind
  // and an empty frame follow one by one. Every result must equal compute's, bit for bit.
  struct Case {
    SpectrumView view;
    std::int64_t n;
  };
  const Case cases[] = {{SpectrumView::magnitude, 4096},
                        {SpectrumView::magnitude_phase, 64},
                        {SpectrumView::periodogram, 4096},
                        {SpectrumView::autocorrelation, 16384},
                        {SpectrumView::autocovariance, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.view)) + " N=" + std::to_string(c.n));
    const auto n = static_cast<std::size_t>(c.n);
    std::vector<std::vector<double>> frames;
    for (unsigned k = 0; k < 7; ++k) frames.push_back(random_samples(n, 100 + k));
    frames.push_back(random_samples(n / 2 + 3, 200));  // a last, shorter frame
    frames.push_back(random_samples(2, 300));          // too short for ultraspherical
    frames.push_back({});
    std::vector<std::span<const double>> spans(frames.begin(), frames.end());

    FramePipeline together(c.n, c.view, "ultraspherical");
    std::vector<FrameSpectrum> results(frames.size());
    std::vector<FrameSpectrum*> outs;
    for (FrameSpectrum& r : results) outs.push_back(&r);
    together.compute_all(spans, outs, TaperFailure::use_rectangular);
    // Twice: the second pass reuses the thread and every buffer.
    together.compute_all(spans, outs, TaperFailure::use_rectangular);

    FramePipeline alone(c.n, c.view, "ultraspherical");
    FrameSpectrum expected;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      alone.compute(frames[i], expected, TaperFailure::use_rectangular);
      EXPECT_EQ(results[i].values, expected.values);
      EXPECT_EQ(results[i].phase, expected.phase);
      EXPECT_EQ(results[i].rectangular_taper, expected.rectangular_taper);
    }
    EXPECT_TRUE(results[8].rectangular_taper);
  }
}

TEST(FramePipeline, SeveralFramesLetTheKindsErrorThrough) {
  FramePipeline pipeline(4096, SpectrumView::magnitude, "ultraspherical");
  const std::vector<double> full = random_samples(4096, 1), short_frame{1.0};
  const std::vector<std::span<const double>> frames{full, full, full, short_frame};
  std::vector<FrameSpectrum> results(frames.size());
  std::vector<FrameSpectrum*> outs;
  for (FrameSpectrum& r : results) outs.push_back(&r);
  EXPECT_THROW(pipeline.compute_all(frames, outs), Travine::TravineError);
  // The pipeline stays usable after the error.
  const std::vector<std::span<const double>> good{full, full};
  pipeline.compute_all(good, std::span(outs).first(2));
  FrameSpectrum expected;
  pipeline.compute(full, expected);
  EXPECT_EQ(results[1].values, expected.values);
}

}  // namespace
