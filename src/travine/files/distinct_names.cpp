/*
 * Gives out names that do not collide within one set, and words the line that reports a change.
 * Reserved and handed-out names share that set, so the order of calls decides who keeps the plain
 * name.
 */
#include "travine/files/distinct_names.h"

#include <ostream>

#include "travine/core/text_forms.h"

namespace Travine {

DistinctNames::DistinctNames(const std::vector<std::string>& reserved)
    : taken_(reserved.begin(), reserved.end()) {}

std::string DistinctNames::take(const std::string& name) {
  std::string candidate = name;
  // With "data" and "data_2" taken, k = 2 fails and k = 3 gives "data_3"; the suffix goes on the
  // original name, not on the last candidate.
  for (long long k = 2; taken_.count(candidate) != 0; ++k)
    candidate = name + "_" + std::to_string(k);
  taken_.insert(candidate);
  return candidate;
}

void DistinctNames::reserve(const std::string& name) { taken_.insert(name); }

std::string renamed_variable_note(const std::string& original, const std::string& stored,
                                  const std::string& wanted) {
  return "note: variable " + quoted_form(original) + " is stored as " + quoted_form(stored) +
         " because the name " + quoted_form(wanted) + " is taken";
}

void report_renamed_variable(std::ostream* report, const std::string& original,
                             const std::string& stored, const std::string& wanted) {
  if (report != nullptr && stored != wanted) {
    *report << renamed_variable_note(original, stored, wanted) << '\n';
  }
}

}  // namespace Travine
