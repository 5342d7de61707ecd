// What every verb shares: the output format, error reporting and exit codes.
#pragma once

#include <cstdio>
#include <string>

#include "table.h"

namespace ovxctl {

enum Exit : int {
  kExitOk = 0,
  kExitDevice = 1,  // the library or the device reported a failure
  kExitUsage = 2,   // bad arguments or input
};

struct Context {
  Format format = Format::Human;
  std::string connect;  // connection text (may hold a password: never printed)
  int timeout = 0;      // ms; 0 = the connection text's or the library's
  int sendDelay = -1;   // ms after each send (panels); -1 = the connection text's or the library's
};

// Where the tool's own messages go: standard error. The library's log lines
// reach it only when OVXCTL_LOG is set (see main.cpp).
std::FILE* errOut();

// Under --json, error lines become JSON objects on errOut() (set once the
// command line is parsed).
void setJsonErrors(bool on);

// Prints one line to errOut(), scrubbed of secrets; returns `code`. Under
// --json: {"error": line}.
int fail(int code, const std::string& line);
// The same for a failure of a library function: under --json
// {"error": line, "function": function, "code": result, "name": name}.
int failLine(int exit, const std::string& line, const char* function, int result, const std::string& name);
// The same for a library result: "<what> failed: <code> <name> (<function>)".
int failCode(const std::string& what, const char* function, int code);
// A confirmation for people ("ok" lines); JSON prints {"result": value}.
void done(const Context& ctx, const std::string& message, long long value);

}  // namespace ovxctl
