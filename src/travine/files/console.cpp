/*
 * Shows a prompt, then blocks until a line or end of input arrives.
 */
#include "travine/files/console.h"

#include <string>

namespace Travine {

void pause(std::ostream& out, std::istream& in) {
  out << "Press the <ENTER> key to continue..." << std::flush;
  std::string line;
  std::getline(in, line);
}

}  // namespace Travine
