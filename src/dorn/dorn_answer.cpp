/*
 * Walks the answer once: byte 0 picks the table, byte 1 counts the fields, that many field numbers
 * follow, and the rest is values in that field order, with no marks between records. decodeAnswer
 * looks up the fields and writes the header line, then fieldText turns each value into text and
 * moves the shared position past it. An error ends the walk at once, and text already stored stays
 * in the output.
 */
#include "dorn/dorn_answer.h"

#include <cstring>
#include <vector>

#include "dorn/dorn_request.h"
#include "dorn/dorn_table_struct.h"
#include "runtime/base64.h"
#include "runtime/log.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr unsigned kShortLimit = 128;    // one-byte lengths are below this
constexpr unsigned kLongLimit = 32768;   // u16 lengths are below this
constexpr unsigned kMaxIntegerBytes = 4;

// Appends text, keeping at most `limit` bytes and counting all of them.
class Sink {
 public:
  explicit Sink(AnswerText* t) : t_(t) {}
  bool put(const void* p, size_t n) {
    t_->length += n;
    if (!keeping_) return true;
    // A piece that would cross the limit is dropped whole, as is everything after it. With limit
    // 10 and 8 bytes kept, a 5-byte piece stores nothing and length becomes 13.
    if (t_->length > t_->limit) {
      keeping_ = false;  // no use storing a text that cannot be delivered
      return true;
    }
    return n == 0 || writeBufferAuto(t_->out, p, n) == n;
  }

 private:
  AnswerText* t_;
  bool keeping_ = true;
};

size_t formatDecimal(uint32_t v, char* out) {
  char tmp[10];
  size_t n = 0;
  // Runs at least once, so 0 gives "0"; the largest value, 4294967295, fills all ten places.
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

int malformed(int stepLength) {
  OVX_LOGE("BufferToProtocol error steplen=%d\n", stepLength);
  return kDornErrMalformed;
}

// One value at data[*pos] written into scratch; its text length in *n.
int fieldText(char type, const uint8_t* data, size_t length, size_t* pos, char* scratch,
              size_t* n) {
  const size_t remaining = length - *pos;
  const uint8_t* p = data + *pos;
  size_t valueLen = 0;
  const uint8_t* value = nullptr;
  if (type == 'i' || type == 's' || type == 'b') {
    valueLen = p[0];
    // The length byte itself counts in remaining: with 4 bytes left, a length of 3 fits and 4 does
    // not.
    if (valueLen >= kShortLimit || valueLen >= remaining) return malformed(static_cast<int>(valueLen));
    if (type == 'i' && valueLen > kMaxIntegerBytes) return malformed(static_cast<int>(valueLen));
    value = p + 1;
    *pos += 1 + valueLen;
  } else if (type == 'S' || type == 'B') {
    if (remaining < 2) return kDornErrMalformed;
    valueLen = getU16le(p);
    if (valueLen >= kLongLimit || valueLen >= remaining - 1) return malformed(static_cast<int>(valueLen));
    value = p + 2;
    *pos += 2 + valueLen;
  } else {
    return malformed(-1);  // a type without a known length
  }
  if (type == 'i') {
    uint32_t v = 0;
    // The lowest byte comes first: 01 02 gives 513. A length of 0 leaves v at 0.
    for (size_t i = 0; i < valueLen; ++i) v |= static_cast<uint32_t>(value[i]) << (8 * i);
    *n = formatDecimal(v, scratch);
  } else if (type == 's' || type == 'S') {
    // Staying below the maximum leaves room in scratch for the comma or CR LF added by
    // decodeAnswer.
    if (valueLen >= kDornFieldTextMax) return malformed(static_cast<int>(valueLen));
    if (valueLen > 0) std::memcpy(scratch, value, valueLen);
    *n = valueLen;
  } else {
    if (base64EncodedLength(valueLen) >= kDornFieldTextMax) return malformed(static_cast<int>(valueLen));
    const long w = base64Encode(value, valueLen, scratch, kDornFieldTextMax);
    if (w < 0) return malformed(static_cast<int>(valueLen));
    *n = static_cast<size_t>(w);
  }
  return 0;
}

int headerLine(const std::vector<const DornField*>& fields, Sink& sink) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!sink.put(fields[i]->name.data(), fields[i]->name.size())) return kDornErrMemory;
    if (!sink.put(i + 1 < fields.size() ? "," : "\r\n", i + 1 < fields.size() ? 1 : 2))
      return kDornErrMemory;
  }
  return 0;
}

}  // namespace

int decodeAnswer(std::string_view tableStruct, const uint8_t* data, size_t length,
                 AnswerText* text) {
  if (data == nullptr || length < 2) return kDornErrNoFields;
  DornTable table;
  if (findTableByNumber(tableStruct, data[0], &table) != 0) return kDornErrNoTable;
  const size_t count = data[1];
  if (count < 1) return kDornErrNoFields;
  if (length < 2 + count) return malformed(static_cast<int>(count));
  std::vector<const DornField*> fields;
  for (size_t i = 0; i < count; ++i) {
    const DornField* f = table.field(data[2 + i]);
    if (f == nullptr) return kDornErrUnknownField;
    // These pointers refer to fields of the local table, which therefore has to outlive the list.
    fields.push_back(f);
  }
  Sink sink(text);
  if (const int rc = headerLine(fields, sink)) return rc;

  char scratch[kDornFieldTextMax + 2];
  size_t pos = 2 + count;
  int records = 0;
  // Ends because each successful fieldText moves pos by at least one byte. With fields of types i
  // and s, the bytes 01 07 02 61 62 become "7,ab" and count as one record.
  while (pos < length) {
    ++records;
    // Data that runs out between two fields still counts as a record, and its line then ends with
    // a comma.
    for (size_t i = 0; i < count && pos < length; ++i) {
      size_t n = 0;
      if (const int rc = fieldText(fields[i]->type, data, length, &pos, scratch, &n)) return rc;
      if (i + 1 < count) {
        scratch[n++] = ',';
      } else {
        scratch[n++] = '\r';
        scratch[n++] = '\n';
      }
      if (!sink.put(scratch, n)) return kDornErrMemory;
    }
  }
  return records;
}

}  // namespace ovx
