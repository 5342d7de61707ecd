// A table of text cells and its three renderings: aligned columns for
// people, JSON (an array of objects) and CSV for scripts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ovxctl {

enum class Format { Human, Json, Csv };

struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // each as wide as columns
};

// Renders the whole table to `out`.
void printTable(std::FILE* out, const Table& table, Format format);

// For tables printed in batches (followed logs): the header of the human and
// CSV forms once, then rows; JSON gives one object per line.
void printHeader(std::FILE* out, const std::vector<std::string>& columns, Format format,
                 const std::vector<size_t>& widths);
void printRows(std::FILE* out, const Table& table, Format format, const std::vector<size_t>& widths);

// Column widths (in characters) of a table's header and rows.
std::vector<size_t> columnWidths(const Table& table);

std::string csvField(const std::string& value);
// Characters of a UTF-8 text (continuation bytes not counted).
size_t displayWidth(const std::string& text);

}  // namespace ovxctl
