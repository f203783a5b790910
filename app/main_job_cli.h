// The command line of the main job: `rig`, `mannequin` and `demo`, added to the tool's parser.
#pragma once

#include "rig.h"

#include <CLI/CLI.hpp>

namespace flumpet::app {

/// Checks a number option: finite and within [low, high] (the parser's own range check takes
/// nan and names a 300-digit bound for an out-of-range value). `what` names the unit in the
/// message: "expected a number of seconds from 0 to 3600, got "nan"".
CLI::Validator finiteNumberIn(double low, double high, const std::string& what);

/// Adds `--units` (the model file's length unit) to an importing command.
void addUnitsOption(CLI::App& command, std::string& units);

class MainJobCommands {
  public:
    /// Adds the subcommands to the tool's parser.
    explicit MainJobCommands(CLI::App& app);

    /// True when one of them was given.
    bool parsed() const;
    /// Runs the one given; throws CommandError on failure.
    int run() const;

  private:
    CLI::App* rig_;
    CLI::App* mannequin_;
    CLI::App* demo_;
    RigOptions rigOptions_;
    MannequinOptions mannequinOptions_;
    DemoOptions demoOptions_;
};

} // namespace flumpet::app
