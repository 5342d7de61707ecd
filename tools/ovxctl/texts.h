// The panel client's text answers turned into tables, and the tool's inputs
// turned into the client's request texts.
#pragma once

#include <string>
#include <vector>

#include "table.h"

namespace ovxctl {

std::vector<std::string> splitText(const std::string& text, char separator);
// Lines ended by CR LF or LF; empty lines dropped.
std::vector<std::string> splitLines(const std::string& text);

// A table read: header line of field names, then one line per record, all
// comma-separated. Values holding commas cannot be told apart from the
// separators; a record with surplus values gets them joined into its last
// column, a short one is padded.
Table answerTable(const std::string& text);

// name=value entries (separated by `separator`, line ends too) as two columns.
Table pairsTable(const std::string& text, char separator, const char* nameColumn, const char* valueColumn);

// Search answers: one line per panel of comma-separated name=value entries;
// columns are the names in order of first appearance.
Table searchTable(const std::string& text);
// A terminal's search answer lines as name=value lists: a first entry
// "<mark> NAME=VALUE" loses its mark ("XTerminal IP=..." becomes "IP=...").
std::string terminalSearchText(const std::string& text);
// Panels' and terminals' tables as one: the panels' columns, then the
// terminals' others, then "Kind" ("panel" or "terminal").
Table mergeSearchTables(const Table& panels, const Table& terminals);

// The table-structure text.
struct FieldDef {
  std::string name;
  std::string type;  // type letter(s) before the number
  std::string number;
};
struct TableDef {
  std::string name;
  std::string number;
  std::vector<FieldDef> fields;
};
struct Structure {
  std::vector<TableDef> tables;
  bool fileOptions = false;
  int rtlogKind = 0;  // 0 none, 1 realtimelog, 2 accessrtlog, 3 accessrtlog2
};
Structure parseStructure(const std::string& text);
const char* rtlogKindName(int kind);
// Column names of the realtime-log lines of each kind.
std::vector<std::string> rtlogColumns(int kind);
Table rtlogTable(const std::string& text, int kind);

// Comma-separated NAME=VALUE items (or names) as the client's tab-separated
// form. False (with *error) when an item holds a tab or line end.
bool tabbed(const std::string& items, std::string* out, std::string* error);

// Rows given to set/delete, as the client's rows text (lines of
// tab-separated name=value). Accepted input: a JSON array of objects, lines
// of tab-separated name=value, or CSV with a header line.
bool rowsText(const std::string& input, std::string* out, std::string* error);

}  // namespace ovxctl
