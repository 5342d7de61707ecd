// Shared pieces of the fingerprint template functions: preparing a template
// for upload (conversion to format 33 and shrinking, or the opaque blocks of
// algorithm 10), the refusal mapping of uploads, the user-number forms, the
// batch entries, the held template set and its quick index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "standalone/api/terminal_api.h"

namespace ovx {

constexpr int kTemplateTooBad = -3;  // unreadable, too short or too long
constexpr int kUploadFull = -4;
constexpr int kUploadBadArgument = -5;
constexpr int kTemplateLimit = 1011;   // commands 10, 17, 132
constexpr int kTemplateLimit87 = 598;  // command 87
constexpr int kTemplateMinimum = 50;   // shorter converted templates are refused
constexpr int kOpaqueMaximum = 32768;  // algorithm 10
constexpr int kOpaqueMinimum87 = 128;
constexpr int kOpaqueFinger = 15;
constexpr int kOpaqueAlgorithm = 10;
constexpr size_t kBatchExtraStreamSize = 40u << 20;

// Converts `in` (length-less: bounded by the formats' own maxima) to format
// 33 and shrinks it to `limit` bytes when longer. The template's length
// (out holds it), or kTemplateTooBad.
int prepareTemplate(const uint8_t* in, int limit, std::vector<uint8_t>* out);
// True when the format-33 reader accepts `in`.
bool readableTemplate(const uint8_t* in);
// The length an opaque template states in its bytes 8-9 (big-endian).
int opaqueLength(const uint8_t* in);

// An upload's refusal: 2 -> 0, 1 -> -4, 4 -> -5 (when `badArgument`), else -2.
int uploadRefusal(int32_t result, bool badArgument);

// Bytes of the last accepted reply's data that landed in a buffer of
// `capacity` bytes.
int replyBytes(const TerminalApi& api, int capacity);

// The internal number of a user number given as text (commands 87, 88, 6):
// the text-id lookup on TFT terminals, else the translation of its decimal
// value. -1 when unresolved.
int pinOfUserText(TerminalApi& api, const char* user, bool retry);
// The text-id lookup of a known user, retried once after downloading the
// user table again; -1 when still unknown.
int knownPinRetried(TerminalApi& api, const char* userId);

// Batch entries (template add; the extra stream receives length and
// template). False when a stream is full.
bool appendTemplateAdd(TerminalApi& api, uint16_t pin, uint8_t finger, const uint8_t* data,
                       size_t length);
bool appendTemplateAddById(TerminalApi& api, const char* userId, uint8_t finger,
                           const uint8_t* data, size_t length);
bool appendFingerDelete(TerminalApi& api, uint16_t pin, uint8_t finger);
bool appendFingerDeleteById(TerminalApi& api, const char* userId, uint8_t finger);

// One template of (pin, finger) by `command` (9 or 88) into
// buffer[0..*length); *length becomes the bytes received. 1, 0 (refused), -2.
int readOneTemplate(TerminalApi& api, uint16_t command, int pin, int finger, uint8_t* buffer,
                    int* length);
// Command 88: the reply's last byte is the flag (given on TFT terminals),
// *length counts the template only.
int readOneTemplateEx(TerminalApi& api, int pin, int finger, int* flag, uint8_t* buffer,
                      int* length);

// --- The held set ---

// The template set held in the bulk buffer, never past the buffer.
struct HeldSet {
  const uint8_t* data = nullptr;
  size_t length = 0;
  bool present() const { return data != nullptr && length > 0; }
};
HeldSet heldTemplates(const TerminalApi& api);

// InitQuickUserTempEx: rebuilds the quick index from the held set.
int buildQuickIndex(TerminalApi& api);

}  // namespace ovx
