// Builds one catalogue window for lengths in a range and reports the lengths at which it fails or
// gives a sample that is not finite, or a peak other than `--peak` when given.
//
//   window_sweep KIND FIRST LAST [--step S] [--peak VALUE]
//
// Used to check that "ultraspherical" builds for every analysis length:
//   nice ./build/bench/window_sweep ultraspherical 3 65536 --peak 1

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "dsp/signal_windows.h"
#include "travine/core/errors.h"

int main(int argc, char** argv) {
  const auto usage = [] {
    std::cerr << "usage: window_sweep KIND FIRST LAST [--step S] [--peak VALUE]\n";
    return 2;
  };
  if (argc < 4) return usage();
  const auto build = dsp::window_builder(argv[1]);
  if (!build) {
    std::cerr << "unknown window kind " << argv[1] << "\n";
    return 2;
  }
  const long long first = std::atoll(argv[2]);
  const long long last = std::atoll(argv[3]);
  long long step = 1;
  std::optional<double> peak;
  for (int i = 4; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage();
    if (option == "--step") {
      step = std::max(1LL, std::atoll(argv[i + 1]));
    } else if (option == "--peak") {
      peak = std::atof(argv[i + 1]);
    } else {
      return usage();
    }
  }

  long long failures = 0;
  long long tried = 0;
  for (long long length = first; length <= last; length += step) {
    ++tried;
    try {
      const std::vector<double> w = (*build)(length);
      const bool finite =
          std::all_of(w.begin(), w.end(), [](double v) { return std::isfinite(v); });
      const double top = *std::max_element(w.begin(), w.end());
      if (static_cast<long long>(w.size()) != length || !finite || (peak && top != *peak)) {
        ++failures;
        std::cout << length << ": size " << w.size() << (finite ? "" : ", not finite") << ", peak "
                  << top << "\n";
      }
    } catch (const Travine::TravineError& e) {
      ++failures;
      std::cout << length << ": " << e.what() << "\n";
    }
    if (tried % 1024 == 0) std::cerr << "at " << length << ", " << failures << " failures\n";
  }
  std::cout << failures << " failures in " << tried << " lengths\n";
  return failures == 0 ? 0 : 1;
}
