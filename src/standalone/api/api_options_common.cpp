#include "standalone/api/api_options_common.h"

#include <cstdlib>

#include "standalone/api/api_exchange.h"
#include "standalone/api/api_results.h"
#include "standalone/engine/cmd_codes.h"

namespace ovx {

int getTextOption(TerminalApi& api, const char* name, char* out, int capacity,
                  const char* refusedDefault) {
  if (out == nullptr) return kApiBadArgument;
  std::string value;
  const uint16_t code = readOption(api, name, &value, capacity);
  if (code == CMD_ACK_OK) {
    copyText(value, out, static_cast<size_t>(capacity));
    return kApiOk;
  }
  if (code == CMD_ACK_ERROR && refusedDefault != nullptr) {
    copyText(refusedDefault, out, static_cast<size_t>(capacity));
    return kApiOk;
  }
  return kApiNoAck;
}

int getDecimalOption(TerminalApi& api, const char* name, int* out) {
  if (out == nullptr) return kApiBadArgument;
  std::string value;
  if (readOption(api, name, &value, kOptionCapacity) != CMD_ACK_OK) return kApiNoAck;
  *out = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
  return kApiOk;
}

int setFixedOption(TerminalApi& api, const char* name, const std::string& value,
                   bool scrambled) {
  const std::string text = scrambled ? optionWriteText(api, name, value)
                                     : std::string(name) + "=" + value;
  if (text.size() + 1 > kOptionRequestSize) return kApiBadArgument;
  return ackResult(writeOptionText(api, text));
}

}  // namespace ovx
