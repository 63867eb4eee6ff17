// The window catalogue: its table, labels, resampling, design entries and the one-entry cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "dsp/signal_windows.h"
#include "dsp/windows_class.h"
#include "support/test_support.h"

namespace {

using dsp::DftWindowCache;
using Travine::ErrorKind;

// The bounds checks come first as an ASSERT because the fixed indexes 4, 5, 6 and 19 below are
// only valid in a table of 22 entries.
TEST(WindowCatalogue, TableOrderAndLabels) {
  ASSERT_EQ(dsp::WINDOW_TYPES.size(), 22u);
  EXPECT_EQ(dsp::WINDOW_TYPES.front().key, "rectangular");
  EXPECT_EQ(dsp::WINDOW_TYPES[4].label, "Blackman\u2013Nuttall");
  EXPECT_EQ(dsp::WINDOW_TYPES[5].label, "4-term Blackman\u2013Harris");
  EXPECT_EQ(dsp::WINDOW_TYPES[6].label, "7-term Blackman\u2013Harris");
  EXPECT_EQ(dsp::WINDOW_TYPES[19].key, "flat_top_duda");
  EXPECT_EQ(dsp::WINDOW_TYPES.back().key, "ultraspherical");
  EXPECT_EQ(dsp::DEFAULT_WINDOW_KIND, "rectangular");
  // A set drops repeats, so finding 22 keys in it after the loop proves that no two table entries
  // share a key.
  std::set<std::string_view> keys;
  for (const dsp::WindowType& type : dsp::WINDOW_TYPES) {
    keys.insert(type.key);
    EXPECT_EQ(dsp::window_label(type.key), type.label);
    EXPECT_TRUE(dsp::window_builder(type.key).has_value()) << type.key;
  }
  EXPECT_EQ(keys.size(), 22u);
  EXPECT_EQ(dsp::window_label("hft95"), "HFT95 flat-top");
  EXPECT_EQ(dsp::window_label(""), "Rectangular");
  // Lookup is case-sensitive: "Hft95" does not match "hft95" and gets the rectangular label.
  // window_builder has no such fallback and answers an unknown key such as "hamming" with an empty
  // optional, which callers must test before use.
  EXPECT_EQ(dsp::window_label("Hft95"), "Rectangular");
  EXPECT_FALSE(dsp::window_builder("hamming").has_value());
}

// Every kind builds every length from 1 on, except the two designs that need a minimum length.
TEST(WindowCatalogue, EveryKindBuildsShortLengths) {
  for (const dsp::WindowType& type : dsp::WINDOW_TYPES) {
    const dsp::WindowBuilder build = *dsp::window_builder(type.key);
    // These minimums mirror ShortDesignFailures: the flat_top_duda design throws for lengths 1 to
    // 6, ultraspherical for 1 and 2.
    const std::int64_t shortest = type.key == "flat_top_duda"    ? 7
                                  : type.key == "ultraspherical" ? 3
                                                                 : 1;
    for (std::int64_t length = shortest; length <= 40; ++length) {
      EXPECT_EQ(build(length).size(), static_cast<std::size_t>(length))
          << type.key << " " << length;
    }
  }
}

// The design solvers succeed at every short length; bench/window_sweep checks every length up to
// 65536.
TEST(WindowCatalogue, UltrasphericalBuildsEveryLengthFromThree) {
  for (std::int64_t length = 3; length <= 600; ++length) {
    const std::vector<double> w = dsp::_ultraspherical(length);
    ASSERT_EQ(w.size(), static_cast<std::size_t>(length));
    // The peak is compared exactly, so the design must scale its largest sample to 1.0 without
    // rounding residue. The size check above has to pass first, since an empty vector would leave
    // max_element nothing to point at.
    ASSERT_EQ(*std::max_element(w.begin(), w.end()), 1.0) << length;
    ASSERT_TRUE(std::all_of(w.begin(), w.end(), [](double v) {
      return std::isfinite(v) && v > 0.0;
    })) << length;
  }
}

TEST(WindowCatalogue, ShortDesignFailures) {
  // The two lengths fail at different stages: length 1 divides by zero at degree 0, while length 2
  // gets as far as the search for a minimum. Callers therefore see different error kinds.
  EXPECT_TRAVINE_ERROR(dsp::_ultraspherical(1), ErrorKind::DivisionByZero,
                       "EstZero: division by zero (degree 0)");
  EXPECT_TRAVINE_ERROR(dsp::_ultraspherical(2), ErrorKind::StateError,
                       "UltraSphericalx0: Failed to find a minimum");
  for (std::int64_t length = 1; length <= 6; ++length) {
    EXPECT_TRAVINE_ERROR(dsp::_duda_flat_top(length), ErrorKind::InvalidValue,
                         "Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win: Singular matrix")
        << length;
  }
}

TEST(WindowCatalogue, DesignEntries) {
  // Nine design samples; ten positions interpolate them.
  const std::vector<double> nine = dsp::_duda_flat_top(9);
  ASSERT_EQ(nine.size(), 9u);
  // Index 4 is the centre of nine samples. It is far above 1 because the design is scaled by its
  // sum, not its peak: nine samples adding up to 9.0 have a mean of 1.
  EXPECT_NEAR(nine[4], 7.0604, 5e-5);
  EXPECT_NEAR(std::accumulate(nine.begin(), nine.end(), 0.0), 9.0, 1e-12);
  EXPECT_EQ(dsp::_resample(nine, 10), dsp::_duda_flat_top(10));
  const std::vector<double> jh = dsp::_ultraspherical_jh(5);
  // The value is the square root of 3 over 2 to six decimals, and the tolerance is half a unit of
  // the last one.
  EXPECT_NEAR(jh[1], 0.866025, 5e-7);
  EXPECT_EQ(dsp::_ultraspherical(8), dsp::Windows_Class::UltraSpherical_Win(8, 60.0, 0.0));
}

TEST(WindowCatalogue, Resample) {
  const std::vector<double> one{3.0};
  // A one-sample source yields ones, not repeats of its value: 3.0 becomes five times 1.0.
  EXPECT_EQ(dsp::_resample(one, 5), std::vector<double>(5, 1.0));
  const std::vector<double> ramp{0.0, 1.0};
  EXPECT_EQ(dsp::_resample(ramp, 3), (std::vector<double>{0.0, 0.5, 1.0}));
  const std::vector<double> same{4.0, 2.0, 9.0};
  EXPECT_EQ(dsp::_resample(same, 3), same);
  EXPECT_EQ(dsp::_resample(same, 1), std::vector<double>{4.0});  // a single position sits at 0
  // Positions are spread evenly from the first to the last sample. Five positions over three
  // samples fall at 0, 0.5, 1, 1.5 and 2, so the second is (4 + 2) / 2 = 3 and the fourth is (2 +
  // 9) / 2 = 5.5.
  const std::vector<double> up = dsp::_resample(same, 5);
  const std::vector<double> expected{4.0, 3.0, 2.0, 5.5, 9.0};
  ASSERT_EQ(up.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(up[i], expected[i], 1e-15) << i;
}

TEST(DftWindowCache, StartsRectangularAndClampsTheLength) {
  DftWindowCache cache;
  EXPECT_EQ(cache.kind(), "rectangular");
  // Lengths below 1 count as 1, so the result is not empty even for a negative request.
  EXPECT_EQ(cache.samples(0), std::vector<double>{1.0});
  EXPECT_EQ(cache.samples(-5), std::vector<double>{1.0});
  EXPECT_EQ(cache.samples(4), std::vector<double>(4, 1.0));
}

TEST(DftWindowCache, KeepsOneWindowPerKindAndLength) {
  DftWindowCache cache;
  cache.set_kind("blackman");
  const std::vector<double>* first = &cache.samples(1024);
  // The values are copied because the cache holds a single entry: asking for length 512 below
  // replaces it, after which the pointer must no longer be read.
  const std::vector<double> copy = *first;
  EXPECT_EQ(&cache.samples(1024), first);  // the same stored sequence, nothing rebuilt
  cache.set_kind("blackman");              // the current kind keeps the cache
  EXPECT_EQ(&cache.samples(1024), first);
  EXPECT_EQ(cache.samples(512), dsp::Windows_Class::Blackman_Win(512));
  EXPECT_EQ(cache.samples(1024), copy);
  // An unknown kind selects the rectangular window instead of throwing, and the blackman samples
  // stored for 1024 must not be served for it.
  cache.set_kind("no such kind");
  EXPECT_EQ(cache.kind(), "rectangular");
  EXPECT_EQ(cache.samples(1024), std::vector<double>(1024, 1.0));
}

TEST(DftWindowCache, FlatTopIsUnnormalisedAndDudaIsResampled) {
  DftWindowCache cache;
  cache.set_kind("flat_top_iso");
  EXPECT_NEAR(cache.samples(101)[50], 4.6392, 1e-12);
  cache.set_kind("flat_top_duda");
  const std::vector<double> ten = cache.samples(10);
  EXPECT_EQ(ten, dsp::_resample(dsp::_duda_flat_top(9), 10));
  EXPECT_EQ(cache.samples(9), dsp::_duda_flat_top(9));
}

TEST(DftWindowCache, FailureKeepsWhatWasCached) {
  DftWindowCache cache;
  cache.set_kind("ultraspherical");
  const std::vector<double> eight = cache.samples(8);
  // Length 2 has no design, so building it throws through samples(). The selected kind stays, and
  // length 8 still gives the same values as before the failure.
  EXPECT_TRAVINE_ERROR(cache.samples(2), ErrorKind::StateError,
                       "UltraSphericalx0: Failed to find a minimum");
  EXPECT_EQ(cache.kind(), "ultraspherical");
  EXPECT_EQ(cache.samples(8), eight);
}

}  // namespace
