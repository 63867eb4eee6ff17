#pragma once
// FFTW's planner (plan creation and destruction) is not thread-safe: every part of the numerics
// that makes or destroys a plan holds this lock, whatever thread it runs on.

#include <mutex>

namespace dsp {

std::mutex& fftw_planner_mutex();

}  // namespace dsp
