// The analysis-window arithmetic shared by the plot windows.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "app/plot/navigation/vertical_range.h"
#include "app/plot/navigation/window_navigation.h"
#include "app/plot/navigation/zoom_state.h"

namespace kestrion::nav {
namespace {

// The hop is n * advance / 100, with ties going to the even neighbour: 1 % of 250 is 2.5 and gives
// 2, 1 % of 350 is 3.5 and gives 4. For n = 50 the tie 0.5 rounds to 0 and is raised to 1, since a
// hop of 0 would never move the window.
TEST(WindowNavigation, HopIsAPercentOfNRoundedHalfToEvenAndAtLeastOne) {
  struct Case {
    std::int64_t n, advance, hop;
  };
  for (const Case c : std::vector<Case>{{1024, 1, 10},
                                        {250, 1, 2},
                                        {350, 1, 4},
                                        {50, 1, 1},
                                        {2, 1, 1},
                                        {1000, 100, 1000},
                                        {150, 1, 2},
                                        {1000, 25, 250}}) {
    EXPECT_EQ(hop_samples(c.n, c.advance), c.hop) << c.n << " at " << c.advance << " %";
  }
}

// The interval is 1000 / hops in whole milliseconds: 16 hops give 62.5, which goes to the even 62,
// and 80 give 12.5, which goes to 12. At 400 hops the 2.5 ms result is below the floor and becomes
// 5.
TEST(WindowNavigation, TimerIntervalIsThousandOverSpeedHalfToEvenAtLeastFive) {
  struct Case {
    std::int64_t hops;
    int ms;
  };
  for (const Case c : std::vector<Case>{
           {4, 250}, {3, 333}, {16, 62}, {80, 12}, {200, 5}, {1, 1000}, {160, 6}, {400, 5}}) {
    EXPECT_EQ(timer_interval_ms(c.hops), c.ms) << c.hops << " hops/s";
  }
}

TEST(WindowNavigation, InitialNIsTheConfiguredValueBoundedByTheLongestSignal) {
  // The smaller of the configured length and the longest signal wins, and the result is then
  // raised to 2. The floor comes last: a one-sample or empty signal still gets a window of 2,
  // longer than its data.
  EXPECT_EQ(initial_window_length(1024, 500), 500);
  EXPECT_EQ(initial_window_length(1024, 5000), 1024);
  EXPECT_EQ(initial_window_length(1, 5000), 2);
  EXPECT_EQ(initial_window_length(1024, 1), 2);
  EXPECT_EQ(initial_window_length(1024, 0), 2);
}

TEST(WindowNavigation, CommittedNStaysInTheFieldRangeAndTheButtonsFollowIt) {
  EXPECT_EQ(clamp_window_length(1), 2);
  EXPECT_EQ(clamp_window_length(MAX_WINDOW_LENGTH + 1), MAX_WINDOW_LENGTH);
  EXPECT_EQ(window_length(0), 2);
  // Halving is integer division, and it is offered only when the result is still at least 2: 3 / 2
  // = 1 is too short, 4 / 2 = 2 is allowed. halved() itself does not refuse; it raises 1 to 2.
  EXPECT_FALSE(can_halve(2));
  EXPECT_FALSE(can_halve(3));
  EXPECT_TRUE(can_halve(4));
  EXPECT_EQ(halved(5), 2);
  EXPECT_EQ(halved(3), 2);
  EXPECT_TRUE(can_double(MAX_WINDOW_LENGTH / 2));
  // One above half the maximum would double to more than the maximum, so the button is off, while
  // doubled() called anyway stops at MAX_WINDOW_LENGTH.
  EXPECT_FALSE(can_double(MAX_WINDOW_LENGTH / 2 + 1));
  EXPECT_EQ(doubled(MAX_WINDOW_LENGTH / 2 + 1), MAX_WINDOW_LENGTH);
}

TEST(WindowNavigation, SteppingStopsAtTheLastSampleOfTheLongestSignal) {
  // The arguments are start, hop and the longest signal's length. The start may go up to length -
  // 1, and an empty optional means there is no room left to move, which is also the answer for
  // signals of length 1 and 0.
  EXPECT_EQ(step_forward(0, 10, 5000), 10);
  EXPECT_EQ(step_forward(4995, 10, 5000), 4999);          // lands on the last sample, not beyond
  EXPECT_EQ(step_forward(4999, 10, 5000), std::nullopt);  // end of the data: sliding stops
  EXPECT_EQ(step_forward(0, 10, 1), std::nullopt);
  EXPECT_EQ(step_forward(0, 10, 0), std::nullopt);
  EXPECT_EQ(step_backward(3, 10), 0);
  EXPECT_EQ(step_backward(30, 10), 20);
  // An empty signal would give -1 by length - 1, so the limit is held at 0.
  EXPECT_EQ(max_start(0), 0);
  EXPECT_EQ(clamp_start(7000, 5000), 4999);
  EXPECT_EQ(clamp_start(-3, 5000), 0);
}

TEST(WindowNavigation, LastShownSampleNeverFallsBeforeStart) {
  // The last sample is min(start + n, length) - 1: 0 + 1024 gives 1023, and 4500 + 1024 runs past
  // 5000 and gives 4999. A start of 6000, beyond the data, returns itself, so the shown span does
  // not turn negative.
  EXPECT_EQ(last_shown_sample(0, 1024, 5000), 1023);
  EXPECT_EQ(last_shown_sample(4500, 1024, 5000), 4999);
  EXPECT_EQ(last_shown_sample(4999, 1024, 5000), 4999);
  EXPECT_EQ(last_shown_sample(6000, 1024, 5000), 6000);
}

TEST(WindowNavigation, DragShiftFollowsTheMouseFromThePressPosition) {
  // A drag across the whole width moves the window back by N - 1 samples.
  EXPECT_EQ(drag_shift_start(5000, 800.0, 800.0, 1024, 100000), 5000 - 1023);
  // The shift is the drag distance times (N - 1) / width, subtracted from the start at the press.
  // Dragging left by the full 800 therefore adds 1023 samples and shows later data.
  EXPECT_EQ(drag_shift_start(5000, -800.0, 800.0, 1024, 100000), 5000 + 1023);
  EXPECT_EQ(drag_shift_start(500, 800.0, 800.0, 1024, 100000), 0);  // clamped at 0
  // 99990 + 1023 would be 101013, so the start stops at the last sample, 99999.
  EXPECT_EQ(drag_shift_start(99990, -800.0, 800.0, 1024, 100000), 99999);
  // (N - 1) / w = 0.5 sample per pixel: ties go to the even shift.
  EXPECT_EQ(drag_shift_start(100, -1.0, 2.0, 2, 1000), 100);  // 0.5 -> 0
  EXPECT_EQ(drag_shift_start(100, -3.0, 2.0, 2, 1000), 102);  // 1.5 -> 2
  EXPECT_EQ(drag_shift_start(100, 5.0, 2.0, 2, 1000), 98);    // -2.5 -> -2
  // Widths of 1 and 0 yield no start at all, so the caller has to handle the empty optional
  // instead of moving the window.
  EXPECT_EQ(drag_shift_start(100, 50.0, 1.0, 1024, 1000), std::nullopt);
  EXPECT_EQ(drag_shift_start(100, 50.0, 0.0, 1024, 1000), std::nullopt);
}

TEST(WindowNavigation, XValueMapsLinearlyOntoTheShownSamples) {
  // Window 100 .. 1123 of 5000 samples on a sample axis.
  EXPECT_EQ(x_value_to_sample(100.0, 100.0, 1123.0, 100, 1024, 5000), 100);
  // 600.4 lies 500.4 samples into the axis, which rounds to 500 and, added to the start 100, gives
  // 600. Values outside the limits are held at the ends of the window, as the next two cases show.
  EXPECT_EQ(x_value_to_sample(600.4, 100.0, 1123.0, 100, 1024, 5000), 600);
  EXPECT_EQ(x_value_to_sample(50.0, 100.0, 1123.0, 100, 1024, 5000), 100);
  EXPECT_EQ(x_value_to_sample(2000.0, 100.0, 1123.0, 100, 1024, 5000), 1123);
  // Near the end only the samples present count.
  EXPECT_EQ(x_value_to_sample(4900.0, 4500.0, 5523.0, 4500, 1024, 5000), 4900);
  // The axis reaches 5523 but the signal ends at 4999, so a position in the blank part picks the
  // last real sample.
  EXPECT_EQ(x_value_to_sample(5400.0, 4500.0, 5523.0, 4500, 1024, 5000), 4999);
  // A time axis: 1 kHz, limits in seconds.
  EXPECT_EQ(x_value_to_sample(0.2, 0.1, 1.123, 100, 1024, 5000), 200);
  // Equal axis limits have no span to divide by, and the window start is returned instead.
  EXPECT_EQ(x_value_to_sample(3.0, 2.0, 2.0, 7, 1024, 5000), 7);
}

TEST(VerticalRange, SeedingTakesTheExtremesOfAllSlicesAndPadsAFlatSignal) {
  const std::vector<double> a{0.5, -2.0, 1.0}, b{3.0, 0.0}, twos(10, 2.0), zeros(10, 0.0),
      negative(4, -4.0);
  // A seed gathers extremes over successive add() calls, and an empty slice leaves them as they
  // are. Here the low end -2 comes from the first slice and the high end 3 from the last.
  RangeSeed both;
  both.add(a);
  both.add({});
  both.add(b);
  EXPECT_EQ(both.seeded(), (YRange{-2.0, 3.0}));
  EXPECT_EQ(RangeSeed{}.seeded(), (YRange{-1.0, 1.0}));
  // A flat signal would give a range without height, so it is widened by 5 % of its magnitude on
  // both sides: 2 becomes 1.9 to 2.1. Using the magnitude keeps lo below hi for -4 too, which
  // becomes -4.2 to -3.8.
  RangeSeed flat;
  flat.add(twos);
  EXPECT_DOUBLE_EQ(flat.seeded().lo, 1.9);
  EXPECT_DOUBLE_EQ(flat.seeded().hi, 2.1);
  // 5 % of zero adds nothing, so an all-zero signal takes the same -1 to 1 as a seed without
  // samples.
  RangeSeed zero;
  zero.add(zeros);
  EXPECT_EQ(zero.seeded(), (YRange{-1.0, 1.0}));
  RangeSeed neg;
  neg.add(negative);
  EXPECT_DOUBLE_EQ(neg.seeded().lo, -4.2);
  EXPECT_DOUBLE_EQ(neg.seeded().hi, -3.8);
}

TEST(VerticalRange, MissingAndInfiniteSamplesDoNotSpoilTheSeed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> gappy{nan, 2.0, nan, -1.0, 4.0, nan}, missing(3, nan),
      unbounded{inf, 0.5, -inf, 3.0}, only_infinite{inf, -inf, nan};
  RangeSeed seed;
  // The slice starts with NaN on purpose: comparisons with NaN are false, so a seed that took the
  // first sample as its initial extreme would never replace it.
  seed.add(gappy);
  EXPECT_EQ(seed.seeded(), (YRange{-1.0, 4.0}));
  RangeSeed none;
  none.add(missing);
  EXPECT_EQ(none.seeded(), (YRange{-1.0, 1.0}));
  // Infinities would seed the fields with their bounds and flatten every trace.
  RangeSeed with_infinities;
  with_infinities.add(unbounded);
  with_infinities.add(only_infinite);
  // Only 0.5 and 3.0 are finite across both slices, and the second slice must not disturb what the
  // first one found.
  EXPECT_EQ(with_infinities.seeded(), (YRange{0.5, 3.0}));
  RangeSeed nothing_finite;
  nothing_finite.add(only_infinite);
  EXPECT_EQ(nothing_finite.seeded(), (YRange{-1.0, 1.0}));
}

TEST(VerticalRange, GainStepsWidenAndNarrowAroundTheCentreDownToOnePercent) {
  const YRange base{0.0, 10.0};
  // One step is the gain's share of the base span, split between both ends: 20 % of 10 is 2, so
  // each end moves by 1.
  EXPECT_EQ(nudged_range(base, base, +1, 20), (YRange{-1.0, 11.0}));
  EXPECT_EQ(nudged_range({-1.0, 11.0}, base, -1, 20), (YRange{0.0, 10.0}));
  YRange r = base;
  // Each step removes 2 from the span, so 10 would reach 0 after five. The span stops at 1 % of
  // the base, 0.1 wide around the centre 5, and further steps leave it there.
  for (int i = 0; i < 20; ++i) r = nudged_range(r, base, -1, 20);
  EXPECT_DOUBLE_EQ(r.lo, 4.95);
  EXPECT_DOUBLE_EQ(r.hi, 5.05);
  // A gain below 1 % counts as 1 %; a base span that is not positive changes nothing.
  const YRange one_percent = nudged_range(base, base, +1, 0);
  // 1 % of the span 10 is 0.1, half of it at each end.
  EXPECT_NEAR(one_percent.lo, -0.05, 1e-12);
  EXPECT_NEAR(one_percent.hi, 10.05, 1e-12);
  EXPECT_EQ(nudged_range({2.0, 3.0}, {1.0, 1.0}, +1, 20), (YRange{2.0, 3.0}));
}

TEST(VerticalRange, MaxNotAboveMinBecomesMinPlusOneAndTheShownRangeIsPadded) {
  EXPECT_EQ(ordered_manual_range({5.0, 2.0}), (YRange{5.0, 6.0}));
  EXPECT_EQ(ordered_manual_range({5.0, 5.0}), (YRange{5.0, 6.0}));
  EXPECT_EQ(ordered_manual_range({-1.0, 1.0}), (YRange{-1.0, 1.0}));
  // The padding is 2 % of the span on each side, 0.2 for a span of 10.
  const YRange shown = padded_manual_range({0.0, 10.0});
  EXPECT_DOUBLE_EQ(shown.lo, -0.2);
  EXPECT_DOUBLE_EQ(shown.hi, 10.2);
}

// googletest builds a new fixture for each test, so every test starts with a ZoomState that is
// neither armed nor zoomed.
class ZoomStateTest : public ::testing::Test {
 protected:
  ZoomState zoom;
  // The snapshot says sliding is off, because arming has paused it by the time a view is captured.
  // Whether a slide was running is remembered by the ZoomState itself.
  const ZoomSnapshot view{.start = 40,
                          .n = 1024,
                          .auto_y = false,
                          .ymin = -3.0,
                          .ymax = 3.0,
                          .y_base_lo = -2.0,
                          .y_base_hi = 2.0,
                          .sliding = false};
};

TEST_F(ZoomStateTest, CommitSelectsTheSpanInEitherDirectionAndUndoRestoresTheView) {
  ASSERT_TRUE(zoom.arm(/*sliding_on=*/true));
  EXPECT_TRUE(zoom.armed());
  // The two ends may come in either order and both belong to the selection: 199 and 100 give start
  // 100 and 199 - 100 + 1 = 100 samples.
  const auto window = zoom.commit(199, 100, view);
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->start, 100);
  EXPECT_EQ(window->n, 100);
  EXPECT_FALSE(zoom.armed());
  EXPECT_TRUE(zoom.zoomed());

  // Releasing clears the zoom and hands back the view given to commit(). The paused slide is
  // reported through the snapshot or through resume_sliding, not both, so the caller does not
  // restart it twice.
  const ZoomRelease release = zoom.release();
  ASSERT_TRUE(release.restore.has_value());
  ZoomSnapshot expected = view;
  expected.sliding = true;  // the slide paused by arming comes back with the view
  EXPECT_EQ(release.restore->start, expected.start);
  EXPECT_EQ(release.restore->n, expected.n);
  EXPECT_EQ(release.restore->auto_y, expected.auto_y);
  EXPECT_EQ(release.restore->ymin, expected.ymin);
  EXPECT_EQ(release.restore->ymax, expected.ymax);
  EXPECT_EQ(release.restore->y_base_lo, expected.y_base_lo);
  EXPECT_EQ(release.restore->y_base_hi, expected.y_base_hi);
  EXPECT_TRUE(release.restore->sliding);
  EXPECT_FALSE(release.resume_sliding);  // the snapshot carries it
  EXPECT_FALSE(zoom.zoomed());
  EXPECT_FALSE(zoom.sliding_paused());
}

TEST_F(ZoomStateTest, ASelectionWithinOneSampleKeepsWaiting) {
  zoom.arm(false);
  // Equal ends cover one sample, too few for a window, so nothing is committed and the selection
  // can be tried again. Ends 150 and 151 cover two, which is enough.
  EXPECT_EQ(zoom.commit(150, 150, view), std::nullopt);
  EXPECT_TRUE(zoom.armed());
  EXPECT_FALSE(zoom.zoomed());
  const auto two = zoom.commit(150, 151, view);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->n, 2);
}

TEST_F(ZoomStateTest, CancellingWithoutASelectionResumesAPausedSlide) {
  zoom.arm(true);
  // With no selection there is no view to restore, so the paused slide is reported by
  // resume_sliding. The second arming, with sliding off, shows that the flag does not carry over.
  const ZoomRelease release = zoom.release();
  EXPECT_FALSE(release.restore.has_value());
  EXPECT_TRUE(release.resume_sliding);
  zoom.arm(false);
  EXPECT_FALSE(zoom.release().resume_sliding);
}

TEST_F(ZoomStateTest, ThereIsOneLevelOfZoom) {
  zoom.arm(false);
  zoom.commit(100, 199, view);
  // The refused call must not record its sliding argument either; otherwise the later release
  // would resume a slide that was never paused.
  EXPECT_FALSE(zoom.arm(true));  // arming again while zoomed does nothing
  EXPECT_FALSE(zoom.armed());
  EXPECT_FALSE(zoom.sliding_paused());
  EXPECT_EQ(zoom.release().restore->n, 1024);  // still the first view
}

}  // namespace
}  // namespace kestrion::nav
