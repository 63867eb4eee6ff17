// Every MAT-file of the shared conformance folders either loads or fails with a typed error. For
// the classic files, the variable names, shapes and element types are compared with the table
// tests/data/mat_expected.json (made by tests/data/make_mat_expected.py with the reference loader).

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>

#include "support/test_support.h"
#include "travine/mat/mat_file.h"

namespace {

using nlohmann::json;
using Travine::Value;

// Places where this reader deliberately differs from the reference loader.
//   testbool: logical arrays come back as bool (the reference gives their uint8 storage).
const std::map<std::string, std::string> DTYPE_DIFFERENCES = {
    {"testbool_8_WIN64.mat/testbools", "bool"},
};

// The reference names both MATLAB string objects of this file "None"; we keep their real names.
const std::map<std::string, std::vector<std::string>> NAME_DIFFERENCES = {
    {"testmatlabstring_7_WIN64.mat", {"matstring1", "matstring2"}},
};

std::string shape_text(const json& shape) { return shape.dump(); }

std::string shape_text(const Travine::Shape& shape) {
  json j = json::array();
  for (auto d : shape) j.push_back(d);
  return j.dump();
}

// Empty when `value` matches the description, else what differs.
std::string mismatch(const json& want, const Value& value, const std::string& where) {
  const std::string t = want.at("t");
  const auto is = [&](bool ok, const std::string& what) {
    return ok ? std::string()
              : where + ": expected " + what + ", got kind " +
                    std::to_string(static_cast<int>(value.kind()));
  };
  if (t == "int") return is(value.is_int(), "int");
  if (t == "float") return is(value.is_real(), "float");
  if (t == "bool") return is(value.is_bool(), "bool");
  if (t == "complex") return is(value.kind() == Value::Kind::Complex, "complex");
  if (t == "str") {
    return is(
        value.is_array() && value.as_array().dtype().is_text() && value.as_array().ndim() == 0,
        "a zero-dimensional text array");
  }
  if (t == "other") {
    if (want.contains("type")) return "";  // the reference gives nothing useful (None)
    return is(value.kind() == Value::Kind::Other, "an other value");
  }
  if (t == "array" || t == "sparse") {
    if (!value.is_array()) return is(false, "an array");
    const auto& a = value.as_array();
    std::string dtype = want.at("dtype");
    if (const auto it = DTYPE_DIFFERENCES.find(where); it != DTYPE_DIFFERENCES.end())
      dtype = it->second;
    if (a.dtype().name() != dtype) return where + ": dtype " + a.dtype().name() + " != " + dtype;
    if (shape_text(a.shape()) != shape_text(want.at("shape"))) {
      return where + ": shape " + shape_text(a.shape()) + " != " + shape_text(want.at("shape"));
    }
    return "";
  }
  if (t == "struct") {
    if (!value.is_map()) return is(false, "a struct");
    const auto& fields = value.as_map();
    std::vector<std::string> names;
    for (const auto& [k, v] : want.at("fields").items()) names.push_back(k);
    if (fields.size() != names.size()) return where + ": field count differs";
    for (const auto& [k, v] : want.at("fields").items()) {
      const Value* f = fields.find(k);
      if (f == nullptr) return where + ": field " + k + " missing";
      if (auto m = mismatch(v, *f, where + "." + k); !m.empty()) return m;
    }
    return "";
  }
  if (t == "seq") {
    if (!value.is_sequence()) return is(false, "a cell sequence");
    const auto& items = value.as_sequence();
    if (items.size() != want.at("items").size()) return where + ": length differs";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (auto m = mismatch(want.at("items")[i], items[i], where + "[" + std::to_string(i) + "]");
          !m.empty()) {
        return m;
      }
    }
    return "";
  }
  return where + ": unknown description " + t;
}

json expected_table() {
  std::ifstream in(std::string(KESTRION_SOURCE_DIR) + "/tests/data/mat_expected.json");
  return json::parse(in);
}

TEST(MatConformance, ClassicFilesMatchTheReferenceLoader) {
  const auto dir = kestrion_test::shared_testdata_dir() / "matlab-classic";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no classic MAT conformance files";
  const json table = expected_table();
  int loaded = 0;
  for (const auto& [name, want] : table.at("files").items()) {
    SCOPED_TRACE(name);
    const auto path = dir / name;
    if (want.contains("error")) {
      // The reference rejects it; we may read it or fail with a typed error, never crash.
      try {
        (void)Travine::read_mat_file(path, false);
      } catch (const Travine::TravineError&) {
      }
      continue;
    }
    Travine::MatFile file;
    try {
      file = Travine::read_mat_file(path, false);
    } catch (const Travine::TravineError& e) {
      ADD_FAILURE() << name << ": " << e.what();
      continue;
    }
    ++loaded;
    std::vector<std::string> names = want.at("names");
    if (const auto it = NAME_DIFFERENCES.find(name); it != NAME_DIFFERENCES.end()) {
      EXPECT_EQ(file.variable_names(), it->second);
      for (const auto& [var, v] : file.variables) EXPECT_EQ(v.kind(), Value::Kind::Other) << var;
      continue;
    }
    EXPECT_EQ(file.variable_names(), names);
    for (const auto& [var, desc] : want.at("vars").items()) {
      const Value* v = file.variables.find(var);
      if (v == nullptr) continue;  // reported by the name check
      EXPECT_EQ(mismatch(desc, *v, name + "/" + var), "");
    }
  }
  EXPECT_GT(loaded, 80);
}

TEST(MatConformance, EveryFileLoadsOrFailsWithATypedError) {
  const auto root = kestrion_test::shared_testdata_dir();
  int seen = 0;
  for (const char* folder : {"matlab-classic", "matlab-v73"}) {
    const auto dir = root / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".mat") continue;
      ++seen;
      SCOPED_TRACE(entry.path().string());
      try {
        const Travine::MatFile f = Travine::read_mat_file(entry.path(), false);
        std::ostringstream summary;
        Travine::print_mat_summary(f, true, 8, summary);
        EXPECT_FALSE(summary.str().empty());
      } catch (const Travine::TravineError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
      }
    }
  }
  if (seen == 0) GTEST_SKIP() << "no MAT conformance files";
}

}  // namespace
