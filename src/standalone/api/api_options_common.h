// Reads and writes of named options shared by the option, device
// information and fixed-name functions.
#pragma once

#include <string>

#include "standalone/api/terminal_api.h"

namespace ovx {

// Reads `name` (reply capacity `capacity`) and copies its value with the
// zero into out (at most `capacity` bytes). A refusal gives
// `refusedDefault` and 1 when one is given. 1, 4 (null out) or -2.
int getTextOption(TerminalApi& api, const char* name, char* out, int capacity,
                  const char* refusedDefault = nullptr);

// Reads `name` as a decimal number. 1, 4 (null out) or -2.
int getDecimalOption(TerminalApi& api, const char* name, int* out);

// Writes name=value built in the fixed 100-byte request: 4 when it does not
// fit with its zero, else 1 or -2. `scrambled`: a protected option goes
// scrambled to a terminal without OS.
int setFixedOption(TerminalApi& api, const char* name, const std::string& value,
                   bool scrambled);

}  // namespace ovx
