// The terminal verbs: engine-level commands over the exported XEMBPRO_
// functions of libovx.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

#include "app.h"

namespace ovxctl {

// Adds "terminal" and its verbs; a parsed verb stores its action in *run.
void addTerminalVerbs(CLI::App* app, Context* ctx, std::function<int()>* run);

// Name of an engine reply or local code, or its decimal number.
std::string terminalCodeName(unsigned code);

}  // namespace ovxctl
