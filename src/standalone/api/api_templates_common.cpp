#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/log.h"
#include "standalone/api/api_results.h"
#include "standalone/api/api_templates.h"
#include "standalone/api/api_templates_codec.h"
#include "standalone/api/api_users.h"
#include "standalone/api/api_users_batch.h"
#include "standalone/engine/packet.h"
#include "template/template_codec.h"

namespace ovx {

bool readableTemplate(const uint8_t* in) {
  if (in == nullptr) return false;
  tpl::Features scratch;
  return tpl::readTemplate(in, tpl::kMaxTemplateRead, scratch) > 0;
}

int opaqueLength(const uint8_t* in) {
  return (in[8] << 8) + in[9];
}

int prepareTemplate(const uint8_t* in, int limit, std::vector<uint8_t>* out) {
  if (in == nullptr) return kTemplateTooBad;
  // Room for the largest template the writer makes: a long format-33 input
  // converts to more than 2,048 bytes.
  out->assign(tpl::kMaxTemplateSize, 0);
  int length = tpl::testTemplate41(in, tpl::kMaxTemplateRead, out->data(), out->size());
  if (length <= 0 || static_cast<size_t>(length) > out->size()) return kTemplateTooBad;
  if (length > limit) {
    length = tpl::setTemplateLength(out->data(), static_cast<size_t>(length), out->size(), limit);
    if (length <= 0 || length > limit) return kTemplateTooBad;
  }
  if (length < kTemplateMinimum) return kTemplateTooBad;
  out->resize(static_cast<size_t>(length));
  return length;
}

int uploadRefusal(int32_t result, bool badArgument) {
  switch (result & 0xFFFF) {
    case 2:
      return kApiNothing;
    case 1:
      return kUploadFull;
    case 4:
      return badArgument ? kUploadBadArgument : kApiNoAck;
    default:
      return kApiNoAck;
  }
}

int replyBytes(const TerminalApi& api, int capacity) {
  if (api.engine == nullptr) return 0;
  const int32_t length = api.engine->replyLength.load();
  const int32_t room = api.engine->replyCapacity() - kCmdHdrSize;
  return std::max(0, std::min({length, room, capacity}));
}

int knownPinRetried(TerminalApi& api, const char* userId) {
  int pin = ssrKnownUserPin(api, userId);
  if (pin == -1 && userIdFits(userId)) {
    dropUsers(api);
    downloadUsers(api);
    pin = ssrKnownUserPin(api, userId);
  }
  return pin;
}

int pinOfUserText(TerminalApi& api, const char* user, bool retry) {
  if (user == nullptr) return -1;
  if (api.isTFT != 0) return retry ? knownPinRetried(api, user) : ssrUserPin(api, user);
  return GetPIN1(api, std::atoi(user));
}

namespace {

// The extra stream receives length and template; the offset of the length.
bool appendExtra(TerminalApi& api, const uint8_t* data, size_t length, uint32_t* offset) {
  if (length > 0xFFFF) return false;
  uint8_t head[2];
  putU16le(head, static_cast<uint16_t>(length));
  *offset = api.batchExtraStream.length;
  if (!appendToStream(api.batchExtraStream, head, sizeof(head), kBatchExtraStreamSize))
    return false;
  if (appendToStream(api.batchExtraStream, data, length, kBatchExtraStreamSize)) return true;
  api.batchExtraStream.length = *offset;  // no half entry
  return false;
}

uint8_t addTag(const TerminalApi& api) {
  return api.batchOverwrite != 0 ? tmpl::kBatchTemplateOverwrite : tmpl::kBatchTemplateAdd;
}

// The entry of template bytes appended at `offset` of the extra stream;
// when the entry does not fit, those bytes are taken back.
bool appendEntryOfExtra(TerminalApi& api, const uint8_t* entry, size_t size, uint32_t offset) {
  if (appendToStream(api.batchTemplateStream, entry, size, kBatchTemplateStreamSize)) return true;
  api.batchExtraStream.length = offset;
  return false;
}

}  // namespace

bool appendTemplateAdd(TerminalApi& api, uint16_t pin, uint8_t finger, const uint8_t* data,
                       size_t length) {
  uint32_t offset = 0;
  if (!appendExtra(api, data, length, &offset)) return false;
  uint8_t entry[tmpl::BatchEntry::kSize];
  tmpl::BatchEntry::encode(entry, addTag(api), pin, finger, offset);
  return appendEntryOfExtra(api, entry, sizeof(entry), offset);
}

bool appendTemplateAddById(TerminalApi& api, const char* userId, uint8_t finger,
                           const uint8_t* data, size_t length) {
  uint32_t offset = 0;
  if (!appendExtra(api, data, length, &offset)) return false;
  uint8_t entry[tmpl::BatchEntryById::kSize];
  tmpl::BatchEntryById::encode(entry, addTag(api), userId, finger, offset);
  return appendEntryOfExtra(api, entry, sizeof(entry), offset);
}

bool appendFingerDelete(TerminalApi& api, uint16_t pin, uint8_t finger) {
  uint8_t entry[tmpl::BatchEntry::kSize];
  tmpl::BatchEntry::encode(entry, tmpl::kBatchTemplateDelete, pin, finger, 0xFFFFFFFFu);
  return appendToStream(api.batchTemplateStream, entry, sizeof(entry), kBatchTemplateStreamSize);
}

bool appendFingerDeleteById(TerminalApi& api, const char* userId, uint8_t finger) {
  uint8_t entry[tmpl::BatchEntryById::kSize];
  tmpl::BatchEntryById::encode(entry, tmpl::kBatchTemplateDelete, userId, finger, 0xFFFFFFFFu);
  return appendToStream(api.batchTemplateStream, entry, sizeof(entry), kBatchTemplateStreamSize);
}

HeldSet heldTemplates(const TerminalApi& api) {
  HeldSet set;
  const size_t size = api.bulkBuffer.size();
  if (api.templateDataLength == 0 || api.templateStart >= size) return set;
  set.data = api.bulkBuffer.data() + api.templateStart;
  set.length = std::min<size_t>(api.templateDataLength, size - api.templateStart);
  return set;
}

int buildQuickIndex(TerminalApi& api) {
  int32_t* index = api.quickTemplateIndex();
  if (index == nullptr) return kApiOk;
  std::fill(index, index + static_cast<size_t>(kQuickIndexUsers) * kQuickIndexFingers, 0);
  // Fixed slots (large-block terminals) are not variable records.
  if (api.largeBlockDevice != 0) return kApiOk;
  const HeldSet set = heldTemplates(api);
  size_t at = 0;
  tmpl::SetRecord r;
  while (at < set.length && tmpl::SetRecord::decode(set.data + at, set.length - at, &r)) {
    if (r.pin > 50000) {
      OVX_LOGD("%d\n", r.pin);
      break;
    }
    if (r.finger < kQuickIndexFingers)
      index[static_cast<size_t>(r.pin) * kQuickIndexFingers + r.finger] =
          static_cast<int32_t>(at + tmpl::SetRecord::kHeader);
    at += r.size;
  }
  return kApiOk;
}

}  // namespace ovx
