/*
 * Turns a variable name into one usable as a single HDF5 link; replacement runs before trimming,
 * so a lone tab becomes "_", whereas " . " is trimmed to nothing and becomes "unnamed".
 */
#include "travine/hdf5/h5_safe_name.h"

namespace Travine {

std::string _safe_h5_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '\\' || c == '/' || c == ':' || c == '\n' || c == '\t' || c == '\r') c = '_';
  }
  const auto strip = [](char c) { return c == ' ' || c == '.'; };
  std::size_t begin = 0;
  std::size_t end = out.size();
  while (begin < end && strip(out[begin])) ++begin;
  while (end > begin && strip(out[end - 1])) --end;
  out = out.substr(begin, end - begin);
  return out.empty() ? "unnamed" : out;
}

}  // namespace Travine
