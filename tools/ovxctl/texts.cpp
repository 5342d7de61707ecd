#include "texts.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <strings.h>

namespace ovxctl {

// Always returns at least one element: empty text gives one empty string, and "a,,b," gives "a",
// "", "b", "". Callers index element 0 without a check because of this.
std::vector<std::string> splitText(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t next = text.find(separator, at);
    out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return out;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  for (std::string line : splitText(text, '\n')) {
    // Splitting at LF leaves the CR of a CR LF ending on the line; it goes first so that a line
    // holding only CR counts as empty below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

namespace {

// Folds from the back, one value per turn: 1,a,b,c at width 2 becomes 1,a,"b,c" and then
// 1,"a,b,c". Going backwards keeps the joined values in their original order. Short records grow
// with empty strings.
std::vector<std::string> fitted(std::vector<std::string> values, size_t width) {
  // With width 0 the loop would go on to call back() on an emptied vector.
  if (width == 0) return values;
  while (values.size() > width) {
    std::string last = values.back();
    values.pop_back();
    values.back() += "," + last;
  }
  values.resize(width);
  return values;
}

// Cuts at the first '=', so "a=b=c" gives "a" and "b=c". Without an '=' both outputs stay
// untouched, which callers rely on for their fallbacks.
bool nameValue(const std::string& entry, std::string* name, std::string* value) {
  const size_t eq = entry.find('=');
  if (eq == std::string::npos) return false;
  *name = entry.substr(0, eq);
  *value = entry.substr(eq + 1);
  return true;
}

}  // namespace

Table answerTable(const std::string& text) {
  Table t;
  const auto lines = splitLines(text);
  if (lines.empty()) return t;
  t.columns = splitText(lines[0], ',');
  for (size_t i = 1; i < lines.size(); ++i) t.rows.push_back(fitted(splitText(lines[i], ','), t.columns.size()));
  return t;
}

Table pairsTable(const std::string& text, char separator, const char* nameColumn, const char* valueColumn) {
  Table t;
  t.columns = {nameColumn, valueColumn};
  for (const auto& line : splitLines(text))
    for (const auto& entry : splitText(line, separator)) {
      if (entry.empty()) continue;
      std::string name, value;
      // A bare entry becomes a name with an empty value.
      if (!nameValue(entry, &name, &value)) name = entry;
      t.rows.push_back({name, value});
    }
  return t;
}

// Works in two passes, since the full column set is known only after the last line. "A=1,B=2"
// followed by "B=3,C=4" gives columns A, B, C and rows 1,2,"" and "",3,4. If a name repeats within
// a line, its last value wins.
Table searchTable(const std::string& text) {
  Table t;
  std::vector<std::vector<std::pair<std::string, std::string>>> panels;
  for (const auto& line : splitLines(text)) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : splitText(line, ',')) {
      std::string name, value;
      if (entry.empty()) continue;
      if (!nameValue(entry, &name, &value)) {
        // Text without '=' still has to land in some column, so it is kept under this fixed name.
        name = "answer";
        value = entry;
      }
      entries.emplace_back(name, value);
      bool known = false;
      for (const auto& c : t.columns) known = known || c == name;
      if (!known) t.columns.push_back(name);
    }
    panels.push_back(std::move(entries));
  }
  for (const auto& entries : panels) {
    std::vector<std::string> row(t.columns.size());
    for (const auto& e : entries)
      for (size_t i = 0; i < t.columns.size(); ++i)
        if (t.columns[i] == e.first) row[i] = e.second;
    t.rows.push_back(std::move(row));
  }
  return t;
}

std::string terminalSearchText(const std::string& text) {
  std::string out;
  for (const auto& line : splitLines(text)) {
    const size_t eq = line.find('=');
    const size_t space = line.rfind(' ', eq);
    const size_t comma = line.find(',');
    const bool marked = eq != std::string::npos && space != std::string::npos && (comma == std::string::npos || space < comma);
    out += (marked ? line.substr(space + 1) : line) + "\n";
  }
  return out;
}

Table mergeSearchTables(const Table& panels, const Table& terminals) {
  Table t;
  t.columns = panels.columns;
  for (const auto& c : terminals.columns)
    if (std::find(t.columns.begin(), t.columns.end(), c) == t.columns.end()) t.columns.push_back(c);
  const auto add = [&](const Table& from, const char* kind) {
    for (const auto& row : from.rows) {
      std::vector<std::string> r(t.columns.size() + 1);
      for (size_t i = 0; i < from.columns.size() && i < row.size(); ++i) {
        const auto at = std::find(t.columns.begin(), t.columns.end(), from.columns[i]) - t.columns.begin();
        r[static_cast<size_t>(at)] = row[i];
      }
      r.back() = kind;
      t.rows.push_back(std::move(r));
    }
  };
  add(panels, "panel");
  add(terminals, "terminal");
  t.columns.push_back("Kind");
  return t;
}

// The first entry of a line names the table and its number, the rest its fields; a line whose
// first entry has no '=' is skipped whole. If several realtime-log tables appear, the last one
// sets rtlogKind.
Structure parseStructure(const std::string& text) {
  Structure s;
  for (const auto& line : splitLines(text)) {
    const auto entries = splitText(line, ',');
    std::string name, value;
    if (!nameValue(entries[0], &name, &value)) continue;
    if (strcasecmp(name.c_str(), "fileopt") == 0) {
      // This entry is a flag, not a table, so it never reaches s.tables.
      s.fileOptions = value != "0" && !value.empty();
      continue;
    }
    if (strcasecmp(name.c_str(), "realtimelog") == 0) s.rtlogKind = 1;
    if (strcasecmp(name.c_str(), "accessrtlog") == 0) s.rtlogKind = 2;
    if (strcasecmp(name.c_str(), "accessrtlog2") == 0) s.rtlogKind = 3;
    // Takes its copy of value here, before the field loop reuses that variable.
    TableDef t{name, value, {}};
    for (size_t i = 1; i < entries.size(); ++i) {
      FieldDef f;
      if (!nameValue(entries[i], &f.name, &value)) continue;
      // Splits at the first digit: "i4" gives type "i" and number "4". Without digits the whole
      // value is the type and the number stays empty.
      const size_t digits = value.find_first_of("0123456789");
      f.type = value.substr(0, digits);
      f.number = digits == std::string::npos ? "" : value.substr(digits);
      t.fields.push_back(std::move(f));
    }
    s.tables.push_back(std::move(t));
  }
  return s;
}

const char* rtlogKindName(int kind) {
  switch (kind) {
    case 1: return "realtimelog";
    case 2: return "accessrtlog";
    case 3: return "accessrtlog2";
    default: return "none (16-byte records)";
  }
}

// Kinds 2 and 3 differ in the order of pin and card, so the wrong kind would swap these two
// without any error.
std::vector<std::string> rtlogColumns(int kind) {
  switch (kind) {
    case 1:
      return {"number", "text", "b2", "b3", "b4", "b1", "time", "byte", "number2", "text2", "byte2"};
    case 2: return {"time", "pin", "card", "door", "event", "inout", "verified"};
    case 3: return {"time", "card", "pin", "door", "event", "inout", "verified"};
    default: return {"time", "user", "card", "door", "event", "inout", "verified"};
  }
}

// These lines carry no header, so the first line is already a record and the column names come
// from the kind alone.
Table rtlogTable(const std::string& text, int kind) {
  Table t;
  t.columns = rtlogColumns(kind);
  for (const auto& line : splitLines(text)) t.rows.push_back(fitted(splitText(line, ','), t.columns.size()));
  return t;
}

namespace {

// Tab separates fields and CR LF separates rows in the rows text, so a value holding one of them
// would split into extra fields or rows.
bool plainValue(const std::string& v, std::string* error, const std::string& where) {
  if (v.find_first_of("\t\r\n") == std::string::npos) return true;
  *error = where + " holds a tab or line end";
  return false;
}

// Rows are CR LF separated; no line end after the last, which would read as
// an empty row.
void appendLine(std::string* out, const std::string& line) {
  if (!out->empty()) *out += "\r\n";
  *out += line;
}

// Strings are taken unquoted, as dump() would add quotes and escapes. Null becomes an empty value,
// booleans 1 or 0, and numbers keep their JSON spelling.
std::string jsonText(const nlohmann::ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  return v.dump();
}

bool rowsFromJson(const std::string& input, std::string* out, std::string* error) {
  // ordered_json keeps the fields in input order, where the default type would sort them by name.
  // The false argument turns a parse failure into a discarded value instead of an exception.
  const auto j = nlohmann::ordered_json::parse(input, nullptr, false);
  if (j.is_discarded() || !j.is_array()) {
    *error = "not a JSON array of objects";
    return false;
  }
  for (const auto& row : j) {
    if (!row.is_object()) {
      *error = "not a JSON array of objects";
      return false;
    }
    std::string line;
    for (const auto& item : row.items()) {
      if (item.value().is_object() || item.value().is_array()) {
        *error = "the value of " + item.key() + " is not a text or number";
        return false;
      }
      const std::string v = jsonText(item.value());
      if (!plainValue(item.key(), error, "a field name") || !plainValue(v, error, "the value of " + item.key()))
        return false;
      if (!line.empty()) line += '\t';
      line += item.key() + "=" + v;
    }
    appendLine(out, line);
  }
  return true;
}

// CSV fields of one record starting at `at`; false on an unterminated quote.
bool csvRecord(const std::string& text, size_t* at, std::vector<std::string>* fields) {
  // Starting with one empty field means a blank line yields exactly one empty field, which
  // rowsFromCsv uses to recognise it.
  fields->assign(1, "");
  bool quoted = false;
  for (size_t i = *at; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote inside quotes stands for one quote character, so "a,""b""" in quotes reads
      // as a,"b" with its comma kept.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        fields->back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields->back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields->emplace_back();
    } else if (c == '\n') {
      if (!fields->back().empty() && fields->back().back() == '\r') fields->back().pop_back();
      *at = i + 1;
      return true;
    } else {
      fields->back() += c;
    }
  }
  *at = text.size();
  if (!fields->back().empty() && fields->back().back() == '\r') fields->back().pop_back();
  return !quoted;
}

// The first record supplies the names for all later ones. Each csvRecord call moves `at` past its
// record, and the loop ends once it reaches the end of the input.
bool rowsFromCsv(const std::string& input, std::string* out, std::string* error) {
  size_t at = 0;
  std::vector<std::string> header, fields;
  if (!csvRecord(input, &at, &header)) {
    *error = "unterminated quote in CSV";
    return false;
  }
  while (at < input.size()) {
    if (!csvRecord(input, &at, &fields)) {
      *error = "unterminated quote in CSV";
      return false;
    }
    if (fields.size() == 1 && fields[0].empty()) continue;
    // Values are matched to names by position, so a differing count is refused rather than padded
    // or joined as in answers.
    if (fields.size() != header.size()) {
      *error = "a CSV record has " + std::to_string(fields.size()) + " fields, the header " +
               std::to_string(header.size());
      return false;
    }
    std::string line;
    for (size_t i = 0; i < header.size(); ++i) {
      if (!plainValue(fields[i], error, "the value of " + header[i])) return false;
      if (i) line += '\t';
      line += header[i] + "=" + fields[i];
    }
    appendLine(out, line);
  }
  return true;
}

}  // namespace

// Empty items are dropped: "A=1,,B=2" becomes A=1, a tab, B=2. The check runs before the clear, so
// *out keeps its old content on failure. `items` and *out must be different strings.
bool tabbed(const std::string& items, std::string* out, std::string* error) {
  if (!plainValue(items, error, "the list")) return false;
  out->clear();
  for (const auto& item : splitText(items, ',')) {
    if (item.empty()) continue;
    if (!out->empty()) *out += '\t';
    *out += item;
  }
  return true;
}

// Picks the format from the start of the input: '[' means JSON, an '=' in the first non-empty line
// means ready-made pairs, anything else CSV. Rows are appended as they are converted, so after a
// failure *out may hold the earlier ones and must not be used.
bool rowsText(const std::string& input, std::string* out, std::string* error) {
  out->clear();
  const size_t first = input.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    *error = "no rows given";
    return false;
  }
  if (input[first] == '[') return rowsFromJson(input, out, error);
  // Never empty here, because a non-blank character was found above; lines[0] is therefore valid.
  const auto lines = splitLines(input);
  const bool pairs = lines[0].find('=') != std::string::npos;
  // Gets the raw input, not the split lines, because only the CSV reader can tell a quoted line
  // end from a real one.
  if (!pairs) return rowsFromCsv(input, out, error);
  for (const auto& line : lines) appendLine(out, line);
  return true;
}

}  // namespace ovxctl
