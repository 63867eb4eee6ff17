#include <iostream>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "dsp/signal_windows.h"
#include "file_formats.h"
#include "travine/core/text_forms.h"

namespace travine_cli {

namespace {

// Far above any analysis length; keeps a mistyped length from exhausting memory.
constexpr long long kMaxWindowLength = 1LL << 24;

std::string known_kinds() {
  std::string text;
  for (const dsp::WindowType& type : dsp::WINDOW_TYPES) {
    if (!text.empty()) text += ", ";
    text += type.key;
  }
  return text;
}

}  // namespace

void add_window_command(CLI::App& app) {
  struct Options {
    std::string kind;
    long long length = 0;
  };
  auto options = std::make_shared<Options>();
  CLI::App* window = app.add_subcommand(
      "window", "Print the samples of a spectral window of the catalogue, one per line");
  window->add_option("KIND", options->kind, "Window kind: " + known_kinds())->required();
  window->add_option("LENGTH", options->length, "Number of samples")
      ->required()
      ->check(CLI::Range(1LL, kMaxWindowLength));
  window->callback([options] {
    if (!dsp::window_builder(options->kind)) {
      throw UsageError{"unknown window kind " + Travine::quoted_form(options->kind) +
                       "; choose one of: " + known_kinds()};
    }
    // The cache is what the time–frequency window tapers with, so the samples are the same.
    dsp::DftWindowCache cache;
    cache.set_kind(options->kind);
    std::string text;
    for (double value : cache.samples(options->length)) {
      text += Travine::number_form(value);
      text += '\n';
    }
    std::cout << text;
    std::cout.flush();
  });
}

}  // namespace travine_cli
