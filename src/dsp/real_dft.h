#pragma once
// The DFT of real frames of any length by FFTW, for computing many frames of one length on
// several threads: one plan per length for the whole process, made once and shared, and one
// Workspace (aligned buffers) per thread.

#include <cstdint>
#include <memory>
#include <span>

namespace dsp {

class RealDft {
 public:
  // The plan for n ≥ 1 samples, made on first use of that length (under the process's FFTW
  // planner lock: FFTW's planner is not thread-safe, its plans' execution is).
  explicit RealDft(std::int64_t n);

  std::int64_t n() const { return n_; }
  // The coefficients k = 0 … n/2 of the one-sided spectrum.
  std::int64_t bins() const { return n_ / 2 + 1; }

  // The buffers one thread transforms in. Not shared between threads.
  class Workspace {
   public:
    explicit Workspace(const RealDft& dft);
    ~Workspace();
    Workspace(Workspace&&) noexcept;
    Workspace& operator=(Workspace&&) noexcept;

    // The n samples to transform; kept by power().
    std::span<double> input();
    // |X[k]|² = Re² + Im² of the unscaled transform of input(), k = 0 … n/2, into `out`
    // (bins() values).
    void power(std::span<double> out);

   private:
    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
  };

 private:
  struct Plan;
  std::int64_t n_;
  std::shared_ptr<const Plan> plan_;
};

}  // namespace dsp
