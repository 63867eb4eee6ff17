/*
 * Builds a file from the inside out, each step returning its bytes as a string: values become
 * elements, elements a matrix, matrices may be packed by compressed, and level5 puts the header in
 * front. The builders check nothing, so wrong types, sizes or bodies still give a file, which
 * MatFilesTest writes to disk.
 */
#pragma once
// Level 5 MAT-file bytes built piece by piece for the reader's tests, so that hostile files can be
// made as easily as good ones: data elements, matrices, compressed elements and the file header;
// and a fixture that writes them into a fresh folder.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kestrion_test::level5_bytes {

// Data element types and array classes, as the file format numbers them.
enum : std::uint32_t { INT8 = 1, UINT8, INT16, UINT16, INT32, UINT32, SINGLE, DOUBLE = 9 };
enum : std::uint32_t { INT64 = 12, UINT64 };
enum : std::uint32_t { MATRIX = 14, COMPRESSED };
enum : std::uint32_t { CELL = 1, STRUCT, CHAR = 4, DOUBLE_CLASS = 6, SINGLE_CLASS };
enum : std::uint32_t { UINT8_CLASS = 9, INT16_CLASS, UINT64_CLASS = 15 };

// Copies the values in the host's byte order, which must be little-endian to agree with the mark
// in level5's header.
template <typename T>
inline std::string raw(const std::vector<T>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

inline std::string u32s(std::uint32_t a, std::uint32_t b) {
  return raw(std::vector<std::uint32_t>{a, b});
}

inline std::string element(std::uint32_t type, const std::string& data) {
  std::string out = u32s(type, static_cast<std::uint32_t>(data.size())) + data;
  // The tag counts the data alone, while the whole element is padded to a multiple of 8: 5 data
  // bytes make 13, then 20 / 8 * 8 = 16.
  out.resize((out.size() + 7) / 8 * 8, '\0');
  return out;
}

inline std::string matrix(std::uint32_t cls, std::vector<std::int32_t> dims,
                          const std::string& name, const std::string& body,
                          std::uint32_t flag_bits = 0) {
  // The format fixes this order. flag_bits share a word with the class number, so they must stay
  // clear of its low byte.
  const std::string content = element(UINT32, u32s(cls | flag_bits, 0)) +
                              element(INT32, raw(dims)) + element(INT8, name) + body;
  return element(MATRIX, content);
}

inline std::string doubles(const std::vector<double>& v) { return element(DOUBLE, raw(v)); }

inline std::string char_row(const std::string& name, const std::string& text) {
  std::vector<std::uint16_t> units(text.begin(), text.end());
  return matrix(CHAR, {1, static_cast<std::int32_t>(text.size())}, name,
                element(UINT16, raw(units)));
}

inline std::string level5(const std::string& body) {
  std::string header = "MATLAB 5.0 MAT-file, written by the Kestrion tests";
  header.resize(116, ' ');
  header += std::string(8, '\0');
  // The explicit length is needed because the literal starts with a zero byte; 116 + 8 + 4 makes
  // 128 bytes.
  header += std::string("\x00\x01IM", 4);
  return header + body;
}

inline std::string compressed(const std::string& element_bytes) {
  uLongf n = compressBound(element_bytes.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n,
           reinterpret_cast<const Bytef*>(element_bytes.data()), element_bytes.size());
  // compress has set n to the real length, so the unused rest of the bound is dropped; unlike in
  // element, no padding follows.
  out.resize(n);
  return u32s(COMPRESSED, static_cast<std::uint32_t>(out.size())) + out;
}

inline std::string struct_body(const std::vector<std::string>& names,
                               const std::vector<std::string>& values) {
  std::string packed;
  for (const auto& n : names) {
    std::string padded = n;
    // Each name fills a slot of 32 bytes, the length stated below; a longer name is cut.
    padded.resize(32, '\0');
    packed += padded;
  }
  return element(INT32, raw(std::vector<std::int32_t>{32})) + element(INT8, packed) + [&] {
    std::string all;
    for (const auto& v : values) all += v;
    return all;
  }();
}

class MatFilesTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto p = dir_ / name;
    write_file(p, bytes);
    return p;
  }
  TempDir dir_;
};

}  // namespace kestrion_test::level5_bytes
