#pragma once

#include <iostream>

namespace Travine {

// Writes "Press the <ENTER> key to continue..." (no line feed) and discards one input line.
void pause(std::ostream& out = std::cout, std::istream& in = std::cin);

}  // namespace Travine
