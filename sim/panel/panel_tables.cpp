/*
 * Turns table definitions, rows and requests between their text and wire forms. parseSchema builds
 * the table and field definitions on which the other parsers and writers depend: parseRowText and
 * formatRowText handle tab-separated rows, while parseReadRequest, parseRowData and encodeAnswer
 * handle the binary frames. The binary side walks its input with a Cursor and shares readValue and
 * writeValue, where a field's type letter and the ValueForm decide the encoding. Nothing is kept
 * between calls; failures come back as false with a message, or as an error code.
 */
#include "panel_tables.h"

#include <cctype>
#include <cstdlib>
#include <set>
#include <strings.h>

namespace ovx::sim {

namespace {

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Keeps empty pieces and returns at least one, even for an empty string, so callers may use
// element 0 unchecked. "a,,b" gives "a", "" and "b".
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// Accepts digits only: no sign, blank or empty text. The ten-character cap keeps the 64-bit sum
// from overflowing before the range check; "4294967296" passes the cap but fails a 32-bit max.
// *out is untouched on failure.
bool parseDecimal(const std::string& s, uint32_t max, uint32_t* out) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// 'i' is an integer, 's' and 'S' are text, 'b' and 'B' are binary data written as Base64 in row
// text. The lower-case letters of the last two pairs carry a one-byte length, the upper-case ones
// a two-byte length.
bool isType(char c) { return c == 'i' || c == 's' || c == 'S' || c == 'b' || c == 'B'; }
bool shortType(char t) { return t == 's' || t == 'b'; }

// The client decodes a one-byte length only below 128 and a two-byte one
// only below 32768, so the panel keeps its values within those.
size_t maxLength(char t) { return shortType(t) ? 127 : 32767; }

int kindOf(const std::string& name) {
  if (strcasecmp(name.c_str(), "realtimelog") == 0) return 1;
  if (strcasecmp(name.c_str(), "accessrtlog") == 0) return 2;
  if (strcasecmp(name.c_str(), "accessrtlog2") == 0) return 3;
  return -1;
}

// Entry 0 is the table's own name=number, which the caller has already parsed, so fields start at
// 1. "Pin=i2" becomes name Pin, type 'i', number 2.
bool parseTableLine(const std::vector<std::string>& entries, TableDef* t, std::string* error) {
  const std::string line = entries[0];
  for (size_t i = 1; i < entries.size(); ++i) {
    const std::string e = trim(entries[i]);
    if (e.empty()) continue;
    const size_t eq = e.find('=');
    uint32_t num = 0;
    // The size test must precede the read of e[eq + 1]: "Pin=" has eq 3 and size 4, so 5 > 4
    // rejects it. "Pin=i" gets past that test and fails in parseDecimal, which refuses the empty
    // number.
    if (eq == std::string::npos || eq == 0 || eq + 2 > e.size() || !isType(e[eq + 1]) ||
        !parseDecimal(e.substr(eq + 2), 255, &num) || num == 0) {
      *error = "bad field entry '" + e + "' in table " + t->name;
      return false;
    }
    FieldDef f{e.substr(0, eq), e[eq + 1], static_cast<uint8_t>(num)};
    // The name lookup falls back to ignoring case, so "pin" after "Pin" counts as a duplicate.
    if (t->field(f.number) || t->field(f.name)) {
      *error = "duplicate field '" + f.name + "' in table " + t->name;
      return false;
    }
    t->fields.push_back(f);
  }
  (void)line;
  return true;
}

}  // namespace

const FieldDef* TableDef::field(uint8_t n) const {
  for (const auto& f : fields)
    if (f.number == n) return &f;
  return nullptr;
}

// An exact match anywhere in the table beats one that differs in case. The result points into
// `fields` and is valid only while that vector is unchanged.
const FieldDef* TableDef::field(const std::string& n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  for (const auto& f : fields)
    if (strcasecmp(f.name.c_str(), n.c_str()) == 0) return &f;
  return nullptr;
}

// An absent field reads as an empty Value, so matching and answering need no separate case for it.
Value Row::get(uint8_t field) const {
  const auto it = values.find(field);
  return it == values.end() ? Value{} : it->second;
}

const TableDef* Schema::table(uint8_t n) const {
  for (const auto& t : tables)
    if (t.number == n) return &t;
  return nullptr;
}

const TableDef* Schema::table(const std::string& n) const {
  for (const auto& t : tables)
    if (strcasecmp(t.name.c_str(), n.c_str()) == 0) return &t;
  return nullptr;
}

// Builds into a local Schema and moves it out at the end, so a bad line leaves *out as it was.
bool parseSchema(const std::string& text, Schema* out, std::string* error) {
  Schema s;
  std::string norm = text;
  // Makes CR, LF and CRLF all end a line; the empty line that CRLF produces is skipped below.
  for (char& c : norm)
    if (c == '\r') c = '\n';
  for (const std::string& raw : split(norm, '\n')) {
    const std::string line = trim(raw);
    if (line.empty()) continue;
    const auto entries = split(line, ',');
    const std::string first = trim(entries[0]);
    const size_t eq = first.find('=');
    const std::string name = trim(first.substr(0, eq));
    const std::string value = eq == std::string::npos ? "" : trim(first.substr(eq + 1));
    if (strcasecmp(name.c_str(), "fileopt") == 0) {
      s.fileopt = !value.empty() && value != "0";
      continue;
    }
    // These names select the realtime layout instead of defining a table. The value is ignored,
    // and the last such line wins.
    const int kind = kindOf(name);
    if (kind > 0) {
      s.realtimeKind = kind;
      continue;
    }
    uint32_t num = 0;
    // Table numbers run from 1 to 255 because requests and answers carry them in a single byte.
    if (name.empty() || !parseDecimal(value, 255, &num) || num == 0) {
      *error = "bad table line '" + line + "'";
      return false;
    }
    TableDef t;
    t.name = name;
    t.number = static_cast<uint8_t>(num);
    if (s.table(t.number) || s.table(t.name)) {
      *error = "duplicate table '" + name + "'";
      return false;
    }
    if (!parseTableLine(entries, &t, error)) return false;
    if (t.fields.empty()) {
      *error = "table " + name + " has no fields";
      return false;
    }
    s.tables.push_back(std::move(t));
  }
  *out = std::move(s);
  return true;
}

// Fields may come in any order, and a repeated one keeps its last value. *out is written only when
// the whole line is good.
bool parseRowText(const TableDef& table, const std::string& line, Row* out, std::string* error) {
  Row row;
  for (const std::string& entry : split(line, '\t')) {
    if (trim(entry).empty()) continue;
    // Cuts at the first '=', so later ones stay in the value, such as Base64 padding. Text values
    // keep their surrounding blanks; only names and integers are trimmed.
    const size_t eq = entry.find('=');
    const std::string name = trim(entry.substr(0, eq));
    const FieldDef* f = table.field(name);
    if (eq == std::string::npos || !f) {
      *error = "table " + table.name + " has no field '" + name + "'";
      return false;
    }
    const std::string text = entry.substr(eq + 1);
    Value v;
    if (f->type == 'i') {
      if (!parseDecimal(trim(text), 0xFFFFFFFFu, &v.number)) {
        *error = "field " + name + " needs a decimal value";
        return false;
      }
    } else if (f->type == 'b' || f->type == 'B') {
      if (!base64Decode(text, &v.bytes)) {
        *error = "field " + name + " needs Base64";
        return false;
      }
    } else {
      v.bytes.assign(text.begin(), text.end());
    }
    if (v.bytes.size() > maxLength(f->type)) {
      *error = "value of field " + name + " is too long";
      return false;
    }
    row.values[f->number] = std::move(v);
  }
  *out = std::move(row);
  return true;
}

// Writes fields in table order, whatever order they were set in. Fields the row lacks are left
// out, which keeps them distinct from a stored zero or empty text.
std::string formatRowText(const TableDef& table, const Row& row) {
  std::string out;
  for (const auto& f : table.fields) {
    const auto it = row.values.find(f.number);
    if (it == row.values.end()) continue;
    if (!out.empty()) out += '\t';
    out += f.name + "=";
    const Value& v = it->second;
    if (f.type == 'i')
      out += std::to_string(v.number);
    else if (f.type == 'b' || f.type == 'B')
      out += base64Encode(v.bytes.data(), v.bytes.size());
    else
      out.append(v.bytes.begin(), v.bytes.end());
  }
  return out;
}

// The Cursor readers check what is left first, so a failed read returns false without moving the
// position or going past the end.
bool Cursor::u8(uint8_t* v) {
  if (left() < 1) return false;
  *v = p_[pos_++];
  return true;
}

bool Cursor::u16(uint16_t* v) {
  if (left() < 2) return false;
  *v = getU16(p_ + pos_);
  pos_ += 2;
  return true;
}

bool Cursor::bytes(size_t count, Bytes* out) {
  if (left() < count) return false;
  out->assign(p_ + pos_, p_ + pos_ + count);
  pos_ += count;
  return true;
}

bool readValue(Cursor& c, char type, ValueForm form, Value* out) {
  *out = Value{};
  // An integer is a length byte of 0 to 4, then that many bytes, lowest first: 02 34 12 reads as
  // 0x1234. Length 0 gives zero.
  if (type == 'i') {
    uint8_t n = 0;
    Bytes b;
    if (!c.u8(&n) || n > 4 || !c.bytes(n, &b)) return false;
    for (size_t i = 0; i < b.size(); ++i) out->number |= static_cast<uint32_t>(b[i]) << (8 * i);
    return true;
  }
  // A 'b' condition carries no value bytes at all, not even a length. writeValue leaves them out
  // likewise; the two must agree or later fields would be read from the wrong place.
  if (form == ValueForm::Condition && type == 'b') return true;
  if (shortType(type)) {
    uint8_t n = 0;
    return c.u8(&n) && c.bytes(n, &out->bytes);
  }
  uint16_t n = 0;
  return c.u16(&n) && c.bytes(n, &out->bytes);
}

// Integers take the fewest bytes that hold them; zero is an empty integer in
// row data and one zero byte in conditions and answers.
void writeValue(Bytes& out, char type, const Value& v, ValueForm form) {
  if (type == 'i') {
    const uint32_t x = v.number;
    // 300 is 0x012C, so n is 2 and the bytes written are 02 2C 01.
    size_t n = x > 0xFFFFFF ? 4 : (x & 0xFF0000) ? 3 : (x & 0xFF00) ? 2 : 1;
    if (x == 0 && form == ValueForm::Row) n = 0;
    out.push_back(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return;
  }
  if (form == ValueForm::Condition && type == 'b') return;
  // Cuts an overlong value so that the length written always agrees with the bytes that follow.
  const size_t n = std::min(v.bytes.size(), maxLength(type));
  if (shortType(type))
    out.push_back(static_cast<uint8_t>(n));
  else
    putU16(out, static_cast<uint16_t>(n));
  out.insert(out.end(), v.bytes.begin(), v.bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

// All conditions must hold, so an empty list matches any row. A field the row lacks is compared as
// an empty Value.
bool rowMatches(const Row& row, const std::vector<Condition>& conds) {
  for (const auto& c : conds) {
    if (c.matchesAll) continue;
    if (!(row.get(c.field) == c.value)) return false;
  }
  return true;
}

namespace {

// Conditions of the options part: field number, then the value.
bool parseConditions(Cursor& c, const TableDef& t, size_t count, bool numbersFirst, std::vector<Condition>* out,
                     int* err) {
  std::vector<uint8_t> numbers;
  // With numbersFirst, `count` field numbers come first and their values follow in the same order.
  // Otherwise each number is directly followed by its value, `count` is ignored and reading goes
  // on until the cursor is empty.
  if (numbersFirst) {
    for (size_t i = 0; i < count; ++i) {
      uint8_t n = 0;
      if (!c.u8(&n)) return (*err = kErrApi), false;
      numbers.push_back(n);
    }
  }
  for (size_t i = 0; numbersFirst ? i < count : c.left() > 0; ++i) {
    uint8_t n = 0;
    if (numbersFirst)
      n = numbers[i];
    else if (!c.u8(&n))
      return (*err = kErrApi), false;
    const FieldDef* f = t.field(n);
    if (!f) return (*err = kErrPara), false;
    Condition cond;
    cond.field = n;
    cond.type = f->type;
    cond.matchesAll = f->type == 'b';
    if (!readValue(c, f->type, ValueForm::Condition, &cond.value)) return (*err = kErrApi), false;
    out->push_back(std::move(cond));
  }
  return true;
}

}  // namespace

// Reads table, field count, field numbers, option length, options, condition count and conditions,
// in that order. Returns 0, kErrApi for malformed data or kErrPara for a table, field or option
// the schema does not have. *out is appended to along the way, so pass a fresh one and ignore it
// after an error.
int parseReadRequest(const Schema& schema, const Bytes& data, ReadRequest* out) {
  Cursor c(data.data(), data.size());
  uint8_t n = 0;
  if (!c.u8(&out->table) || !c.u8(&n)) return kErrApi;
  const TableDef* t = schema.table(out->table);
  if (!t) return kErrPara;
  for (int i = 0; i < n; ++i) {
    uint8_t f = 0;
    if (!c.u8(&f)) return kErrApi;
    if (!t->field(f)) return kErrPara;
    out->fields.push_back(f);
  }
  uint8_t optLen = 0;
  if (!c.u8(&optLen)) return kErrApi;
  int err = 0;
  if (optLen > 0) {
    Bytes opt;
    if (!c.bytes(optLen, &opt)) return kErrApi;
    // A single option byte must be 1 and asks for new records only; longer options are conditions,
    // accepted only when the schema sets fileopt.
    if (optLen == 1) {
      if (opt[0] != 1) return kErrApi;
      out->newRecord = true;
    } else {
      if (!schema.fileopt) return kErrPara;
      Cursor oc(opt.data(), opt.size());
      if (!parseConditions(oc, *t, 0, false, &out->options, &err)) return err;
    }
  }
  uint8_t count = 0;
  if (!c.u8(&count)) return kErrApi;
  if (count > 0 && !parseConditions(c, *t, count, true, &out->filter, &err)) return err;
  // Leftover bytes mean the counts and the data disagree, so the request is refused.
  return c.left() == 0 ? 0 : kErrApi;
}

// After the table and the field numbers come the rows, back to back without separators. Each row
// holds one value per listed field, in list order, so data ending inside a row fails with kErrApi.
int parseRowData(const Schema& schema, const Bytes& data, RowData* out) {
  Cursor c(data.data(), data.size());
  uint8_t n = 0;
  if (!c.u8(&out->table) || !c.u8(&n)) return kErrApi;
  const TableDef* t = schema.table(out->table);
  if (!t) return kErrPara;
  std::vector<const FieldDef*> defs;
  std::set<uint8_t> seen;
  for (int i = 0; i < n; ++i) {
    uint8_t f = 0;
    if (!c.u8(&f)) return kErrApi;
    const FieldDef* d = t->field(f);
    if (!d || !seen.insert(f).second) return kErrPara;
    out->fields.push_back(f);
    defs.push_back(d);
  }
  // With no fields a row would consume nothing, and the loop below would never end.
  if (defs.empty()) return c.left() == 0 ? 0 : kErrApi;
  while (c.left() > 0) {
    Row row;
    for (const FieldDef* d : defs) {
      Value v;
      if (!readValue(c, d->type, ValueForm::Row, &v)) return kErrApi;
      // A one-byte length can announce up to 255 bytes, but values are held to 127 there.
      if (v.bytes.size() > maxLength(d->type)) return kErrPara;
      row.values[d->number] = std::move(v);
    }
    out->rows.push_back(std::move(row));
  }
  return 0;
}

// Starts with the same table and field list that parseRowData reads. Each entry of `fields` must
// exist in the table, as the lookup result is used unchecked; a value missing from a row goes out
// as zero or empty.
Bytes encodeAnswer(const TableDef& table, const std::vector<uint8_t>& fields, const std::vector<const Row*>& rows) {
  Bytes out;
  out.push_back(table.number);
  out.push_back(static_cast<uint8_t>(fields.size()));
  out.insert(out.end(), fields.begin(), fields.end());
  for (const Row* r : rows) {
    for (uint8_t f : fields) writeValue(out, table.field(f)->type, r->get(f), ValueForm::Answer);
  }
  return out;
}

}  // namespace ovx::sim
