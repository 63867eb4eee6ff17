#pragma once
// What a MAT writer stores: variable and field names MATLAB accepts, and values reduced to the
// kinds a Level 5 file holds (numeric, logical and char arrays, structs and cell arrays).

#include <iosfwd>
#include <string>

#include "travine/core/value.h"

namespace Travine {

// Every character other than an ASCII letter, an ASCII digit or "_" becomes "_" (MATLAB names
// are ASCII); an empty result is "unnamed", and one that starts with a digit gets
// the prefix "v_".
std::string _safe_mat_name(const std::string& name);

// The value in a form the MAT writer stores: a struct keeps its fields in order under safe names
// (a name already taken in that struct gets "_2", "_3", ..., noted on `report`), a sequence
// becomes a one-dimensional array of general values (a cell array), a byte string its UTF-8
// text (invalid bytes replaced), a text stays, a plain scalar or a time stamp becomes a
// zero-dimensional array, an array stays as it is, an absent value becomes the empty text and
// anything else its text form.
Value _to_mat_compatible(const Value& value, std::ostream* report = nullptr);

}  // namespace Travine
