// The read request and the row data of writes, counts and deletes.
#include "dorn/dorn_request.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dorn/dorn_request_text.h"
#include "runtime/log.h"

namespace ovx {

namespace {

// A larger count would wrap in the cast to uint8_t: 256 would go out as 0.
constexpr size_t kMaxCount = 255;  // field and condition counts travel in one byte

// A null text counts as empty, because a string_view must not be built from a null pointer. The
// view borrows the caller's characters.
std::string_view textOf(const char* s) { return s != nullptr ? std::string_view(s) : std::string_view(); }

// Having nothing to write counts as success; a write shorter than asked counts as failure, which
// callers report as kDornErrMemory.
bool appendBytes(TBuffer* out, const std::vector<uint8_t>& bytes) {
  return bytes.empty() || writeBufferAuto(out, bytes.data(), bytes.size()) == bytes.size();
}

bool appendByte(TBuffer* out, uint8_t b) { return writeBufferAuto(out, &b, 1) == 1; }

// Only for a status other than Ok: anything but NoMemory becomes kDornErrValue.
int valueError(ValueStatus s) { return s == ValueStatus::NoMemory ? kDornErrMemory : kDornErrValue; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes must match first, as strncasecmp would otherwise accept a prefix or read past the
  // shorter view.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Table part: table number, field count, field numbers.
int appendTablePart(const DornTable& t, const std::vector<uint8_t>& numbers, TBuffer* out) {
  if (numbers.size() > kMaxCount) return kDornErrValue;
  // Table 3 with fields 1 and 4 is written as the bytes 3, 2, 1, 4.
  if (!appendByte(out, t.number) || !appendByte(out, static_cast<uint8_t>(numbers.size())) ||
      !appendBytes(out, numbers))
    return kDornErrMemory;
  return 0;
}

void logOptionsFailure(const char* why, size_t built) {
  OVX_LOGE("%s", why);
  OVX_LOGE("GetDevice Data options failed nPos =%d\n", static_cast<int>(built));
}

// One option condition: field number, then its value.
int appendOptionCondition(const DornTable& t, const TextEntry& e, TBuffer* conds) {
  const DornField* f = t.field(e.name);
  char fdName[8] = "";
  if (f != nullptr) std::snprintf(fdName, sizeof fdName, "%c%u", f->type, f->number);
  // The subtraction relies on t.field() returning a pointer into t.fields. An unknown name gets
  // -1, as this is logged before the entry is checked.
  const int index = f != nullptr ? static_cast<int>(f - t.fields.data()) : -1;
  OVX_LOGD("slValueAt dval=%x, slIndexOfName index=%d,fdName=%s\n",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(e.hasValue ? e.value.data() : nullptr)),
           index, fdName);
  if (f == nullptr) {
    logOptionsFailure("GetDevice Data options Invaild FieldName\n", usedOfBuffer(conds));
    return kDornErrOptions;
  }
  if (!e.hasValue) {
    logOptionsFailure("GetDevice Data options Invaild Index or dval\n", usedOfBuffer(conds));
    return kDornErrOptions;
  }
  // Taken before the append, so that the log gives the position where the failing condition
  // starts, not one behind its partly written bytes.
  const size_t before = usedOfBuffer(conds);
  if (!appendByte(conds, f->number)) return kDornErrMemory;
  const ValueStatus s = appendValue(conds, f->type, e.value, ValueForm::Condition);
  if (s == ValueStatus::NoMemory) return kDornErrMemory;
  if (s != ValueStatus::Ok) {
    logOptionsFailure("GetDevice Data options Invaild val\n", before);
    return kDornErrOptions;
  }
  // Tested after each condition, because the total is later sent as a single length byte.
  if (usedOfBuffer(conds) > kDornMaxOptions) {
    logOptionsFailure("GetDevice Data options rowDatasLen < 0\n", before);
    return kDornErrOptions;
  }
  return 0;
}

}  // namespace

// An unknown name is skipped here, while filters and rows refuse it with kDornErrFieldName. A null
// or empty list gives a field count of 0.
int appendReadTablePart(const DornTable& t, const char* fields, TBuffer* out) {
  const std::string_view text = textOf(fields);
  std::vector<uint8_t> numbers;
  if (text == "*") {
    for (const DornField& f : t.fields) numbers.push_back(f.number);
  } else {
    size_t at = 0;
    while (at < text.size()) {
      size_t next = text.find('\t', at);
      if (next == std::string_view::npos) next = text.size();
      const std::string_view name = text.substr(at, next - at);
      // An empty name ends the list, so "A<tab><tab>B" selects only A.
      if (name.empty()) break;
      if (const DornField* f = t.field(name)) numbers.push_back(f->number);
      // After the last name this is one past the end of the text, which ends the loop.
      at = next + 1;
    }
  }
  return appendTablePart(t, numbers, out);
}

int appendOptionsPart(const DornTable& t, const char* options, TBuffer* out, bool* newRecord) {
  *newRecord = false;
  const std::string_view text = textOf(options);
  // Even without options the length byte is written, as 0, since the filter part follows directly.
  if (text.empty()) return appendByte(out, 0) ? 0 : kDornErrMemory;
  if (sameIgnoringCase(text, "NewRecord")) {
    *newRecord = true;
    // The same shape as the conditions below: a length byte of 1, then one byte of value 1. It
    // needs no table with fileopt, so it is tested before that.
    const uint8_t part[2] = {1, 1};
    return writeBufferAuto(out, part, 2) != 0 ? 0 : kDornErrMemory;
  }
  if (!t.fileopt) {
    OVX_LOGE("GetDevice Data ERR_INVALID_OPTIONS\n");
    return kDornErrOptions;
  }
  // Conditions are collected aside because their total length goes out in front of them and is
  // known only at the end.
  TBufferPtr conds(createRamBuffer(kDornMaxOptions + 1));
  if (!conds) return kDornErrMemory;
  for (const TextEntry& e : splitEntries(text)) {
    if (const int rc = appendOptionCondition(t, e, conds.get())) return rc;
  }
  const size_t n = usedOfBuffer(conds.get());
  if (!appendByte(out, static_cast<uint8_t>(n))) return kDornErrMemory;
  if (n > 0 && writeBufferAuto(out, conds->start, n) != n) return kDornErrMemory;
  return 0;
}

int appendFilterPart(const DornTable& t, const char* filter, TBuffer* out) {
  const std::vector<TextEntry> entries = splitEntries(textOf(filter));
  if (entries.size() > kMaxCount) return kDornErrValue;
  std::vector<const DornField*> fields;
  std::vector<uint8_t> numbers;
  for (const TextEntry& e : entries) {
    const DornField* f = t.field(e.name);
    // All names are looked up before the first byte is appended, so an unknown one leaves the
    // output untouched.
    if (f == nullptr) return kDornErrFieldName;
    fields.push_back(f);
    numbers.push_back(f->number);
  }
  // All field numbers come first and the values follow in the same order, unlike the options,
  // where each number stands before its value. Conditions on fields 2 and 5 start with 2, 2, 5.
  if (!appendByte(out, static_cast<uint8_t>(entries.size())) || !appendBytes(out, numbers))
    return kDornErrMemory;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ValueStatus s = appendValue(out, fields[i]->type, entries[i].value, ValueForm::Condition);
    if (s != ValueStatus::Ok) return valueError(s);
  }
  return 0;
}

int buildReadRequest(const DornTable& t, const char* fields, const char* filter,
                     const char* options, TBuffer* out, bool* newRecord) {
  // The parts are appended in the order they are sent. The first error ends the build and may
  // leave earlier parts in the output. If the table part fails, *newRecord is not set at all.
  if (const int rc = appendReadTablePart(t, fields, out)) return rc;
  if (const int rc = appendOptionsPart(t, options, out, newRecord)) return rc;
  return appendFilterPart(t, filter, out);
}

// The first line decides which fields are sent and in which order; each line, the first included,
// then adds its values only. Rows for fields 1 and 4 of table 3 become 3, 2, 1, 4, then the two
// values of each row.
int buildRowData(const DornTable& t, const char* rows, size_t limit, TBuffer* out) {
  const std::vector<std::string_view> lines = splitLines(textOf(rows));
  std::vector<TextEntry> first;
  std::vector<const DornField*> fields;
  std::vector<uint8_t> numbers;
  if (!lines.empty()) first = splitEntries(lines[0]);
  for (const TextEntry& e : first) {
    const DornField* f = t.field(e.name);
    if (f == nullptr) return kDornErrFieldName;
    fields.push_back(f);
    numbers.push_back(f->number);
  }
  // Without lines this still writes the table number and a field count of 0.
  if (const int rc = appendTablePart(t, numbers, out)) return rc;
  for (size_t li = 0; li < lines.size(); ++li) {
    const std::vector<TextEntry> row = li == 0 ? first : splitEntries(lines[li]);
    if (row.size() != first.size()) return kDornErrEntryCount;
    for (size_t i = 0; i < row.size(); ++i) {
      // Values carry no field number, so each row must name the same fields in the same order as
      // the first; otherwise a value would be encoded with another field's type.
      if (!sameIgnoringCase(row[i].name, first[i].name)) return kDornErrEntryNames;
      const ValueStatus s = appendValue(out, fields[i]->type, row[i].value, ValueForm::Row);
      if (s != ValueStatus::Ok) return valueError(s);
    }
    // Checked after each row, so that an oversized text stops early and not after all of it has
    // been encoded.
    if (usedOfBuffer(out) > limit) return kDornErrRequest;
  }
  // Needed for a text without lines, where the loop never runs and the table part alone is
  // measured against the limit.
  return usedOfBuffer(out) > limit ? kDornErrRequest : 0;
}

}  // namespace ovx
