#include "dorn/dorn_table_struct.h"

#include <strings.h>

namespace ovx {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Decimal number of 1 to 3 digits up to 255 (leading zeros allowed up to
// the digit count); false otherwise.
bool parseByte(std::string_view s, int* out) {
  if (s.empty() || s.size() > 3) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 255) return false;
  *out = v;
  return true;
}

struct Entry {
  std::string_view name;
  std::string_view value;
};

Entry splitEntry(std::string_view e) {
  const size_t eq = e.find('=');
  if (eq == std::string_view::npos) return {e, {}};
  return {e.substr(0, eq), e.substr(eq + 1)};
}

// Calls f(line) for each non-empty line of the text (up to a zero byte).
template <typename F>
void forEachLine(std::string_view text, F&& f) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  size_t at = 0;
  while (at < text.size()) {
    size_t endOfLine = text.find_first_of("\r\n", at);
    if (endOfLine == std::string_view::npos) endOfLine = text.size();
    if (endOfLine > at && !f(text.substr(at, endOfLine - at))) return;
    at = endOfLine + 1;
  }
}

std::string_view firstEntry(std::string_view line) { return line.substr(0, line.find(',')); }

// "fileopt=N": true when N, read as a decimal number, is not 0.
bool fileoptOf(std::string_view text) {
  bool on = false;
  forEachLine(text, [&](std::string_view line) {
    const Entry e = splitEntry(firstEntry(line));
    if (sameIgnoringCase(e.name, "fileopt")) {
      long v = 0;
      for (char c : e.value) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        if (v > 1000000) break;
      }
      on = v != 0;
    }
    return true;
  });
  return on;
}

// Fields of a table line after its first entry; entries that are not
// "name=<letter><number 0..255>" are not fields.
void parseFields(std::string_view line, std::vector<DornField>* out) {
  size_t at = line.find(',');
  while (at != std::string_view::npos) {
    const size_t next = line.find(',', at + 1);
    const std::string_view raw =
        line.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    const Entry e = splitEntry(raw);
    int number = 0;
    if (!e.name.empty() && e.value.size() >= 2 && parseByte(e.value.substr(1), &number))
      out->push_back(DornField{e.name, e.value[0], static_cast<uint8_t>(number)});
    at = next;
  }
}

template <typename Match>
int findTable(std::string_view text, DornTable* out, Match&& match) {
  bool found = false;
  forEachLine(text, [&](std::string_view line) {
    const Entry e = splitEntry(firstEntry(line));
    if (sameIgnoringCase(e.name, "fileopt")) return true;  // the options flag, not a table
    int number = 0;
    if (!parseByte(e.value, &number) || number == 0) number = -1;
    if (!match(e.name, number)) return true;
    found = number > 0;
    if (found) {
      out->name = e.name;
      out->number = static_cast<uint8_t>(number);
      out->fields.clear();
      parseFields(line, &out->fields);
    }
    return false;  // the first line that names the table decides
  });
  if (!found) return kDornErrNoTable;
  out->fileopt = fileoptOf(text);
  return 0;
}

}  // namespace

const DornField* DornTable::field(std::string_view fieldName) const {
  for (const DornField& f : fields)
    if (f.name == fieldName) return &f;
  return nullptr;
}

const DornField* DornTable::field(uint8_t fieldNumber) const {
  for (const DornField& f : fields)
    if (f.number == fieldNumber) return &f;
  return nullptr;
}

int findTableByName(std::string_view text, std::string_view name, DornTable* out) {
  if (name.empty()) return kDornErrNoTable;
  return findTable(text, out, [&](std::string_view n, int) { return sameIgnoringCase(n, name); });
}

int findTableByNumber(std::string_view text, uint8_t number, DornTable* out) {
  if (number == 0) return kDornErrNoTable;
  return findTable(text, out, [&](std::string_view, int n) { return n == number; });
}

}  // namespace ovx
