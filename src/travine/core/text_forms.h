#pragma once
// The fixed ways in which the library writes texts, numbers, sequences, maps, shapes and paths in
// its messages and summaries. Every message is built from these, so a rule changes in one place.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/float16.h"
#include "travine/core/value.h"

namespace Travine {

// 'text' between single quotes, or double quotes when the text holds a single quote and no double
// quote; backslash, tab, line feed, carriage return, the quote and other control characters are
// escaped; printable non-ASCII characters are kept.
std::string quoted_form(std::string_view text);
// The text with the quoted form's escapes of control characters, bytes that are not UTF-8 and
// unprintable characters, but no quotes around it and its backslashes and quotes left as they are:
// a message that may hold texts from a file or a C library, kept one printable line.
std::string printable_form(std::string_view text);

// Shortest decimal that reads back to the same value; positional for decimal exponents -4..15
// (8000.0, 0.000125), exponent form otherwise (2.2675736961451248e-05, 1e+16); inf, -inf, nan.
std::string number_form(double value);
// The same rules with the shortest decimal that reads back to the same 32-bit (16-bit) value.
std::string number_form(float value);
std::string number_form(Float16 value);
std::string number_form(bool value);  // True / False
template <std::integral I>
requires(!std::same_as<I, bool>) std::string number_form(I value) { return std::to_string(value); }

// "%.6g": six significant digits, trailing zeros dropped.
std::string general_form(double value);

// "(8000,)", "(2, 3)", "()".
std::string shape_form(const Shape& shape);

// The path without "." components and repeated or trailing separators; "." for an empty path.
std::string path_form(const std::filesystem::path& path);

// "['a', 'b']": texts in quoted form.
std::string list_form(const std::vector<std::string>& texts);
// Elements in their value form (texts quoted, numbers in number form, ...).
std::string list_form(const Sequence& values);
// "{'key': value, ...}" with keys in quoted form and values in their value form.
std::string map_form(const ValueMap& map);

// The form of a value inside a list or a map: texts quoted, numbers in number form, None for an
// absent value, lists and maps nested.
std::string value_form(const Value& value);
// The plain text of a value in a message placeholder: a text unchanged, anything else in its
// value form.
std::string plain_form(const Value& value);

// Element k of a numeric, boolean or time-stamp array in the number form of its element type.
std::string element_form(const Array& array, std::int64_t k);

}  // namespace Travine
