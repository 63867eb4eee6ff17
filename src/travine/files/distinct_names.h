#pragma once
// Names of the variables a writer stores side by side. A user's variable never takes the place of
// another variable or of a fixed entry the writer adds ("data", "fs", "n_files", ...): a name
// that is already taken gets "_2", "_3", ... until it is free, and the caller reports the change.

#include <iosfwd>
#include <string>
#include <unordered_set>
#include <vector>

namespace Travine {

class DistinctNames {
 public:
  DistinctNames() = default;
  // `reserved`: the fixed entries the writer will add itself.
  explicit DistinctNames(const std::vector<std::string>& reserved);

  // `name` when it is free, otherwise the first free of "{name}_2", "{name}_3", ...; the result is
  // taken from then on.
  std::string take(const std::string& name);
  // Marks a name as taken without renaming it.
  void reserve(const std::string& name);
  bool is_taken(const std::string& name) const { return taken_.count(name) != 0; }

 private:
  std::unordered_set<std::string> taken_;
};

// The report line for a variable stored under another name than its own:
// "note: variable 'data' is stored as 'data_2' because the name 'data' is taken".
std::string renamed_variable_note(const std::string& original, const std::string& stored,
                                  const std::string& wanted);

// Writes the note to `report` when there is one and the names differ.
void report_renamed_variable(std::ostream* report, const std::string& original,
                             const std::string& stored, const std::string& wanted);

}  // namespace Travine
