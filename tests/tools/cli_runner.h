#pragma once
// Runs the travine executable as a script would: arguments quoted for the shell, standard output
// captured, standard error through a file in the test's folder, and the exit status.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kestrion_test {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command line with standard error to a file in `dir`.
inline RunResult run_shell(const TempDir& dir, std::string cmd) {
  const auto err_path = dir / "stderr.txt";
  cmd += " 2>" + shell_quote(err_path.string());
  RunResult r;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream err(err_path);
  std::stringstream ss;
  ss << err.rdbuf();
  r.err = ss.str();
  return r;
}

// The travine command line with `args`, quoted for the shell.
inline std::string cli_command(const std::vector<std::string>& args) {
  std::string cmd = shell_quote(TRAVINE_CLI);
  for (const auto& a : args) cmd += " " + shell_quote(a);
  return cmd;
}

inline RunResult run_cli(const TempDir& dir, const std::vector<std::string>& args) {
  return run_shell(dir, cli_command(args));
}

// Splits CSV output into its header and rows of numbers.
inline std::vector<std::vector<double>> csv_rows(const std::string& text, std::string* header) {
  std::istringstream lines(text);
  std::getline(lines, *header);
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace kestrion_test
