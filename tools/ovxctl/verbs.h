// The verb groups of ovxctl: each adds its verbs to the command line; a
// parsed verb stores its action in *run, which main() runs.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

#include "app.h"

namespace ovxctl {

using Action = std::function<int()>;

// A verb under `parent`. Parent options (--json, --connect, ...) may also
// follow it on the command line.
inline CLI::App* addVerb(CLI::App* parent, const char* name, const char* help) {
  CLI::App* sub = parent->add_subcommand(name, help);
  sub->fallthrough();
  return sub;
}

void addSearchVerb(CLI::App* app, Context* ctx, Action* run);    // search.cpp
void addPanelVerbs(CLI::App* app, Context* ctx, Action* run);    // panel_verbs.cpp
void addTerminalVerbs(CLI::App* app, Context* ctx, Action* run);  // terminal.cpp
void addDeviceVerbs(CLI::App* app, Context* ctx, Action* run);    // device.cpp
void addReportVerb(CLI::App* app, Context* ctx, Action* run);     // terminal_file_verbs.cpp

}  // namespace ovxctl
