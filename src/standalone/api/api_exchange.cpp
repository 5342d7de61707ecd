#include "standalone/api/api_exchange.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "standalone/api/api_results.h"
#include "standalone/api/api_scramble.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/xembpro_cmd.h"

namespace ovx {

uint16_t apiCommand(TerminalApi& api, uint16_t command, uint8_t* buffer, int capacity,
                    int sendLength, int timeoutMs, int32_t* result) {
  uint16_t code = command;
  const int32_t r = sendCommand(api.engine, &code, buffer, capacity, sendLength, timeoutMs);
  if (result != nullptr) *result = r;
  return code;
}

uint16_t apiCommand(TerminalApi& api, uint16_t command, uint8_t* buffer, int capacity,
                    int sendLength) {
  return apiCommand(api, command, buffer, capacity, sendLength,
                    static_cast<int>(api.commandTimeoutMs));
}

uint16_t readOption(TerminalApi& api, const char* name, std::string* value, int capacity,
                    int timeoutMs) {
  value->clear();
  const size_t nameLength = std::strlen(name);
  // Request and reply share the buffer; one zero byte more than either.
  std::vector<uint8_t> buffer(std::max(nameLength + 1, static_cast<size_t>(capacity)) + 1, 0);
  std::memcpy(buffer.data(), name, nameLength);
  const uint16_t code = apiCommand(api, CMD_OPTIONS_RRQ, buffer.data(), capacity,
                                   static_cast<int>(nameLength + 1), timeoutMs);
  if (code != CMD_ACK_OK) return code;
  const size_t replyLength =
      strnlen(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(capacity));
  if (replyLength > nameLength + 1)
    value->assign(reinterpret_cast<const char*>(buffer.data()) + nameLength + 1,
                  replyLength - nameLength - 1);
  return code;
}

uint16_t readOption(TerminalApi& api, const char* name, std::string* value, int capacity) {
  return readOption(api, name, value, capacity, static_cast<int>(api.commandTimeoutMs));
}

uint16_t writeOptionText(TerminalApi& api, const std::string& nameValue) {
  std::vector<uint8_t> buffer(nameValue.begin(), nameValue.end());
  buffer.push_back(0);
  return apiCommand(api, CMD_OPTIONS_WRQ, buffer.data(), 0, static_cast<int>(buffer.size()));
}

std::string optionWriteText(const TerminalApi& api, const std::string& name,
                            const std::string& value) {
  if (!name.empty() && name[0] == '~' && api.hasOS == 0)
    return name + "=" + scrambleValue(value, scrambleSeed());
  return name + "=" + value;
}

int ackResult(uint16_t code) { return code == CMD_ACK_OK ? kApiOk : kApiNoAck; }

void copyText(const std::string& text, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace ovx
