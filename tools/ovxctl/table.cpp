/*
 * Renders a Table as aligned text, CSV or JSON. printTable has all rows at hand and measures the
 * columns itself; callers that print in batches choose the widths, call printHeader once and then
 * printRows for each batch. Rows may be shorter than the header, because cell supplies an empty
 * text for what is missing.
 */
#include "table.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ovxctl {

size_t displayWidth(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Quotes a value just when it needs it, doubling inner quotes: a"b becomes "a""b".
std::string csvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::vector<size_t> columnWidths(const Table& table) {
  std::vector<size_t> w;
  for (const auto& c : table.columns) w.push_back(displayWidth(c));
  for (const auto& row : table.rows)
    for (size_t i = 0; i < row.size() && i < w.size(); ++i) w[i] = std::max(w[i], displayWidth(row[i]));
  return w;
}

namespace {

// Returns a reference, so the fallback has to be a static string that outlives the call.
const std::string& cell(const std::vector<std::string>& row, size_t i) {
  static const std::string empty;
  return i < row.size() ? row[i] : empty;
}

void humanLine(std::FILE* out, const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
  std::string line;
  for (size_t i = 0; i < widths.size(); ++i) {
    const std::string& v = cell(cells, i);
    line += v;
    if (i + 1 < widths.size()) {
      const size_t w = displayWidth(v);
      // With widths fixed in advance a cell can be wider than its column. The test keeps the
      // unsigned subtraction from wrapping round to a huge count.
      line.append(widths[i] > w ? widths[i] - w : 0, ' ');
      line += "  ";
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::fprintf(out, "%s\n", line.c_str());
}

// The header's column count decides the number of fields, so short rows are filled up with empty
// ones.
void csvLine(std::FILE* out, const std::vector<std::string>& cells, size_t count) {
  std::string line;
  for (size_t i = 0; i < count; ++i) {
    if (i) line += ',';
    line += csvField(cell(cells, i));
  }
  std::fprintf(out, "%s\n", line.c_str());
}

// Cells stay JSON strings, even when they look like numbers, and keys keep the column order.
nlohmann::ordered_json rowObject(const std::vector<std::string>& columns, const std::vector<std::string>& row) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  for (size_t i = 0; i < columns.size(); ++i) o[columns[i]] = cell(row, i);
  return o;
}

// Device texts are not always valid UTF-8: replace what is not.
std::string dumpJson(const nlohmann::ordered_json& j, int indent) {
  return j.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

void printHeader(std::FILE* out, const std::vector<std::string>& columns, Format format,
                 const std::vector<size_t>& widths) {
  if (format == Format::Human) humanLine(out, columns, widths);
  if (format == Format::Csv) csvLine(out, columns, columns.size());
}

void printRows(std::FILE* out, const Table& table, Format format, const std::vector<size_t>& widths) {
  for (const auto& row : table.rows) {
    if (format == Format::Human) humanLine(out, row, widths);
    if (format == Format::Csv) csvLine(out, row, table.columns.size());
    if (format == Format::Json) std::fprintf(out, "%s\n", dumpJson(rowObject(table.columns, row), -1).c_str());
  }
  // Flushed after each batch, so a reader on a pipe sees followed rows at once.
  std::fflush(out);
}

void printTable(std::FILE* out, const Table& table, Format format) {
  // Handled before the check for missing columns, so JSON readers get [] even when nothing
  // answered.
  if (format == Format::Json) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const auto& row : table.rows) a.push_back(rowObject(table.columns, row));
    std::fprintf(out, "%s\n", dumpJson(a, 2).c_str());
    return;
  }
  if (table.columns.empty()) return;  // nothing answered: no header either
  const auto widths = columnWidths(table);
  printHeader(out, table.columns, format, widths);
  printRows(out, table, format, widths);
}

}  // namespace ovxctl
