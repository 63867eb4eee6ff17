/*
 * Adds the two subcommands that show what a file holds, one as a short summary and one as JSON.
 * Each has its own options object, and its callback prints inside run_reading_command.
 */
#include <iostream>
#include <memory>

#include "commands/commands.h"
#include "file_formats.h"

namespace travine_cli {

void add_read_commands(CLI::App& app) {
  // Options outlive parsing: the callbacks run inside CLI::App::parse.
  auto summary_options = std::make_shared<ReadOptions>();
  CLI::App* summary = app.add_subcommand("summary", "Print the header summary of a file");
  add_read_options(summary, *summary_options);
  summary->callback([summary_options] {
    run_reading_command(*summary_options, [&] {
      print_summary(*summary_options, std::cout);
      std::cout.flush();
    });
  });

  auto dump_options = std::make_shared<ReadOptions>();
  // Stays empty without --limit, which print_dump can tell from an explicit 0; the check lets 0
  // through.
  auto limit = std::make_shared<std::optional<long long>>();
  CLI::App* dump =
      app.add_subcommand("dump", "Print what the reader returned as one JSON document");
  add_read_options(dump, *dump_options);
  dump->add_option("--limit", *limit, "Show at most K values of each array")
      ->check(CLI::NonNegativeNumber);
  dump->callback([dump_options, limit] {
    run_reading_command(*dump_options, [&] {
      print_dump(*dump_options, *limit, std::cout);
      std::cout.flush();
    });
  });
}

}  // namespace travine_cli
