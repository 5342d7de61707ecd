// What the verbs over the terminal API share: opening a handle from the
// connection text, and naming the X_ functions' results in error lines.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app.h"
#include "ovx/terminal_engine.h"

namespace ovxctl {

// A terminal API handle, closed when it goes.
struct ApiHandle {
  void* handle = nullptr;
  ApiHandle() = default;
  ApiHandle(const ApiHandle&) = delete;
  ApiHandle& operator=(const ApiHandle&) = delete;
  ~ApiHandle();
};

// Connects as ctx.connect says (TCP, UDP, RS232 or RS485); realtime events, when wanted,
// go to onEvent on the connection's worker thread. Prints the error and
// returns its exit code on failure.
int openApi(const Context& ctx, ApiHandle* api, ovx_terminal_event_fn onEvent = nullptr, int eventValue = 0);

// Names of the X_ functions' results, and of a terminal's reasons for
// refusing an enrolment; empty when unknown.
std::string apiResultName(int result);
std::string enrollReasonName(int result);

// "<what> failed: <result> <name> (<function>)", exit 1.
int failApi(const std::string& what, const char* function, int result, const std::string& name);
int failApi(const std::string& what, const char* function, int result);

// Human tables name their columns in capitals, JSON and CSV in lower case.
std::vector<std::string> columnsFor(const Context& ctx, std::vector<std::string> names);

// Writes a download to a path, or to standard output unless that is a
// terminal; prints the error and returns kExitUsage when it cannot.
int writeOutput(const std::string& what, const std::string& path, const void* data, size_t n);
// writeOutput of a download's first `length` bytes of `buffer` (none when
// the buffer cannot hold that many), then "<n> bytes written to <path>" (or
// its JSON/CSV confirmation) when it went to a file.
int writeDownload(const Context& ctx, const std::string& what, const std::string& path,
                  const std::vector<unsigned char>& buffer, int length);

std::string cText(const char* buffer, size_t capacity);

// A card number as terminals of user numbers store it: five bytes, least
// significant first.
std::array<char, 5> cardBytes(long long number);

}  // namespace ovxctl
