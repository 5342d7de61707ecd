// Commands and option exchanges of the terminal API over the engine's
// internal command exchange. Every buffer is local to the call, so calls on
// different handles (connects included) never share scratch.
#pragma once

#include <cstdint>
#include <string>

#include "standalone/api/terminal_api.h"

namespace ovx {

// Reply capacities of option reads.
constexpr int kConnectOptionCapacity = 200;  // reads made while connecting
constexpr int kConnectOptionTimeoutMs = 5000;
constexpr int kOptionCapacity = 100;        // device information and fixed names
constexpr int kSysOptionCapacity = 1024;
constexpr size_t kOptionRequestSize = 100;  // name=value of a fixed-name write, with its zero

// One command: `sendLength` bytes of `buffer` go out, at most `capacity`
// reply bytes come back into it (buffer holds max(sendLength, capacity)).
// Returns the reply code; *result (when given) gets the exchange's result.
uint16_t apiCommand(TerminalApi& api, uint16_t command, uint8_t* buffer, int capacity,
                    int sendLength, int timeoutMs, int32_t* result = nullptr);
// The same with the handle's command time-out.
uint16_t apiCommand(TerminalApi& api, uint16_t command, uint8_t* buffer, int capacity,
                    int sendLength);

// Reads option `name`: the reply name=value is cut to `capacity` bytes and
// the value (from strlen(name) + 1 on; empty when the reply is shorter)
// goes to *value. Returns the reply code.
uint16_t readOption(TerminalApi& api, const char* name, std::string* value, int capacity,
                    int timeoutMs);
uint16_t readOption(TerminalApi& api, const char* name, std::string* value, int capacity);

// Writes the text name=value (sent with its zero). Returns the reply code.
uint16_t writeOptionText(TerminalApi& api, const std::string& nameValue);

// name=value as a write sends it: a protected option ("~" name) on a
// terminal without OS gets its value scrambled.
std::string optionWriteText(const TerminalApi& api, const std::string& name,
                            const std::string& value);

// 1 on CMD_ACK_OK, else -2.
int ackResult(uint16_t code);

// Copies `text` with its zero into out[0..capacity) (cut to fit).
void copyText(const std::string& text, char* out, size_t capacity);

}  // namespace ovx
