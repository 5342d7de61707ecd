// The terminal verbs: engine-level commands over the exported XEMBPRO_
// functions of libovx.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <CLI/CLI.hpp>

#include "app.h"

namespace ovxctl {

// A terminal's connection text. Network links: protocol (TCP or UDP),
// address, port (4370). Serial links, keyed as the panels' are: protocol
// RS232 or RS485, port (the serial device), baudrate (115200) and, on RS485,
// deviceid (the terminal's bus address, 1-255, default 1). Both: passwd (the
// communication key) and timeout (ms; --timeout wins).
struct TerminalLink {
  std::string protocol;
  std::string address;  // host, or the serial device's path
  uint16_t port = 0;    // network port, or the bus address (0 on RS232)
  int baud = 0;         // serial links only
  int password = 0;     // never printed
  int timeout = 0;
  bool timeoutGiven = false;  // by the text or --timeout
  bool serial() const { return baud > 0; }
};
// Reads ctx.connect; prints the error and returns kExitUsage when it is bad.
int parseTerminalText(const Context& ctx, TerminalLink* link);
// "connect failed: <status> <name> (<function>)"; on a serial link followed
// by what the system says about the device path, when it has something.
std::string connectFailure(const char* function, int status);
std::string connectFailure(const char* function, int status, const TerminalLink& link);
const char* openStatusName(int status);

// The verbs over the terminal API (X_ functions), terminal_api_verbs.cpp.
void addTerminalApiVerbs(CLI::App* term, Context* ctx, std::function<int()>* run);
// logs and rtlog, terminal_log_verbs.cpp.
void addTerminalLogVerbs(CLI::App* term, Context* ctx, std::function<int()>* run);
// templates and faces, terminal_template_verbs.cpp.
void addTerminalTemplateVerbs(CLI::App* term, Context* ctx, std::function<int()>* run);
// backup, restore, firmware and batch, terminal_file_verbs.cpp (which also
// holds the top-level "report", verbs.h).
void addTerminalFileVerbs(CLI::App* term, Context* ctx, std::function<int()>* run);

// Verbs the device front end (device.cpp) hands over to.
int terminalUsersList(const Context& ctx);
int terminalRtlogFollow(const Context& ctx, int maxSeconds, int count);

// Name of an engine reply or local code, or its decimal number.
std::string terminalCodeName(unsigned code);
// The bytes as lower-case hex, two digits each.
std::string hexText(const unsigned char* data, size_t n);

}  // namespace ovxctl
