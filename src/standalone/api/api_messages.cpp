// Short messages shown to everyone or to chosen users.
#include <cstring>
#include <ctime>

#include "ovx/terminal_api.h"
#include "runtime/devtime.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_messages_records.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/user_records.h"
#include "standalone/engine/cmd_codes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdSetSMS = 70;
constexpr uint16_t kCmdGetSMS = 71;
constexpr uint16_t kCmdDeleteSMS = 72;
constexpr int kReplySlack = 2;  // the read's reply holds two bytes more than a record
constexpr int kDeleteExtraMs = 4000;
constexpr int32_t kWhyNotFound = 2;

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

void put(int* out, int v) {
  if (out != nullptr) *out = v;
}

struct SmsFields {
  int id, tag, minutes, year, month, day, hour, minute, second;
  const char* text;
};

template <typename Record>
int setSms(TerminalApi& api, const SmsFields& f) {
  const size_t n = strnlen(f.text, Record::kTextSize + 1);
  if (n > Record::kTextSize) return ovx::kApiBadArgument;
  Record r{};
  r.tag = static_cast<uint8_t>(f.tag);
  r.setId(static_cast<uint16_t>(f.id));
  r.setMinutes(static_cast<uint16_t>(f.minutes));
  r.setStart(ovx::encodeDevTime(
      ovx::devCalendar(f.year, f.month, f.day, f.hour, f.minute, f.second)));
  std::memcpy(r.text, f.text, n);
  uint8_t buffer[sizeof(Record)];
  ovx::putRecord(r, buffer);
  return ovx::ackResult(
      ovx::apiCommand(api, kCmdSetSMS, buffer, sizeof(buffer), static_cast<int>(sizeof(buffer))));
}

struct SmsOut {
  int *tag, *minutes, *year, *month, *day, *hour, *minute, *second;
  char* text;
};

template <typename Record>
int getSms(TerminalApi& api, int id, const SmsOut& o) {
  uint8_t buffer[sizeof(Record) + kReplySlack] = {};
  ovx::putU16le(buffer, static_cast<uint16_t>(id));
  if (ovx::apiCommand(api, kCmdGetSMS, buffer, sizeof(buffer), 2) != ovx::CMD_ACK_OK)
    return ovx::kApiNoAck;
  const auto r = ovx::recordAt<Record>(buffer);
  std::tm tm{};
  ovx::decodeDevTime(r.start(), tm);
  put(o.tag, r.tag);
  put(o.minutes, r.minutes());
  put(o.year, tm.tm_year);
  put(o.month, tm.tm_mon);
  put(o.day, tm.tm_mday);
  put(o.hour, tm.tm_hour);
  put(o.minute, tm.tm_min);
  put(o.second, tm.tm_sec);
  // The text field as stored (not terminated here).
  if (o.text != nullptr) std::memcpy(o.text, r.text, Record::kTextSize);
  return ovx::kApiOk;
}

}  // namespace

namespace ovx {

int deleteResult(uint16_t code, int32_t why) {
  if (code == CMD_ACK_OK) return kApiOk;
  return code == CMD_ACK_ERROR && why == kWhyNotFound ? kApiNothing : kApiNoAck;
}

}  // namespace ovx

extern "C" {

OVX_API int X_SetSMS(void* handle, int id, int tag, int validMinutes, int year, int month,
                     int day, int hour, int minute, int second, const char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (text == nullptr || !inRange(id, 0, 0xFFFF) || !inRange(tag, 0, 0xFF) ||
        !inRange(validMinutes, 0, 0xFFFF))
      return ovx::kApiBadArgument;
    const SmsFields f{id, tag, validMinutes, year, month, day, hour, minute, second, text};
    return api.isTFT != 0 ? setSms<ovx::TftSmsRecord>(api, f) : setSms<ovx::SmsRecord>(api, f);
  });
}

OVX_API int X_GetSMS(void* handle, int id, int* tag, int* validMinutes, int* year, int* month,
                     int* day, int* hour, int* minute, int* second, char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!inRange(id, 0, 0xFFFF)) return ovx::kApiBadArgument;
    const SmsOut o{tag, validMinutes, year, month, day, hour, minute, second, text};
    return api.isTFT != 0 ? getSms<ovx::TftSmsRecord>(api, id, o)
                          : getSms<ovx::SmsRecord>(api, id, o);
  });
}

OVX_API int X_DeleteSMS(void* handle, int id) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!inRange(id, 0, 0xFFFF)) return ovx::kApiBadArgument;
    uint8_t buffer[2];
    ovx::putU16le(buffer, static_cast<uint16_t>(id));
    int32_t why = 0;
    const uint16_t code =
        ovx::apiCommand(api, kCmdDeleteSMS, buffer, 0, 2,
                        static_cast<int>(api.commandTimeoutMs) + kDeleteExtraMs, &why);
    return ovx::deleteResult(code, why);
  });
}

}  // extern "C"
