#include "dorn/dorn_search_collect.h"

#include <cstring>
#include <string>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_search.h"
#include "runtime/log.h"
#include "runtime/mono_clock.h"
#include "runtime/platform.h"

namespace ovx {

namespace {

// One read: the reply command and the reply as text (up to its first zero
// byte). False when nothing usable came (time-out, damaged frame, an answer
// longer than the read area).
bool readOne(DornSession* s, int* command, std::string* text, int8_t* firstByte) {
  uint8_t area[kSearchReadCapacity + 1];
  std::memset(area, 0, sizeof area);
  int length = kSearchReadCapacity;
  *command = 0;
  const int n = s->readCmd(s->handle, command, area, &length, kSearchReadTimeout);
  if (n <= 0 || length < 0) return false;
  if (length > kSearchReadCapacity) length = kSearchReadCapacity;
  text->assign(reinterpret_cast<const char*>(area),
               strnlen(reinterpret_cast<const char*>(area), static_cast<size_t>(length)));
  *firstByte = length > 0 ? static_cast<int8_t>(area[0]) : 0;
  // An error reply that carries no code byte still is an error.
  if (length == 0 && *command == CMD_ACK_ERROR_NEW) *firstByte = ERR_CMD_UNKNOWN;
  return true;
}

struct SearchState {
  char* buffer = nullptr;
  int capacity = 0;
  int* length = nullptr;
  std::string kept;  // the last answer taken, with its CR LF
  int count = 0;
};

// A search answer: false for silence (nothing, the own request, a repeat).
bool takeAnswer(SearchState* st, const std::string& text) {
  if (text.empty() || text.find(kSearchText) != std::string::npos ||
      st->kept.find(text) != std::string::npos)
    return false;
  st->kept = text + "\r\n";
  const int n = static_cast<int>(st->kept.size());
  if (n > st->capacity - *st->length) {
    OVX_LOGW("Buffer too small *RecvBufLen=%d RecvBufSize=%d\n", *st->length, st->capacity);
    return true;
  }
  std::memcpy(st->buffer + *st->length, st->kept.data(), static_cast<size_t>(n));
  *st->length += n;
  if (*st->length < st->capacity) st->buffer[*st->length] = '\0';
  ++st->count;
  OVX_LOGD("count=  %d\n", st->count);
  return true;
}

}  // namespace

int collectAnswers(DornSession* s, uint16_t command, const uint8_t* request, int requestLength,
                   char* buffer, int* length, int timeout) {
  int localLength = 0;
  if (length == nullptr) length = &localLength;
  SearchState st;
  st.buffer = buffer;
  st.capacity = buffer != nullptr && *length > 0 ? *length : 0;
  st.length = length;
  *length = 0;
  const bool ipChange = command == CMD_BROAD_MODIYIP;
  const int sent = s->sendCmd(s->handle, command, request, requestLength, nullptr);
  if (sent < 0) OVX_LOGW("send failed %d\n", sent);
  const TickTimer timer;
  int misses = 0;
  for (;;) {
    if (timer.expired(timeout)) break;
    pd_msleep(kSearchPause);
    int reply = 0;
    std::string text;
    int8_t code = 0;
    bool answered = readOne(s, &reply, &text, &code);
    if (answered && ipChange) {
      if (reply == CMD_ACK_OK_NEW) return 0;
      if (reply == CMD_ACK_ERROR_NEW) return code;
    } else if (answered) {
      answered = takeAnswer(&st, text);
    }
    misses = answered ? 0 : misses + 1;
    if (misses > kSearchMaxMisses) break;
  }
  return st.count > 0 ? st.count : kSearchNothing;
}

}  // namespace ovx
