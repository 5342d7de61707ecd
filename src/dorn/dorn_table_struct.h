// Lookup in a panel's table-structure text: one line per table,
// "name=number,field=<type><number>,...", plus a "fileopt=N" line that
// allows option conditions in reads. Tables are matched ignoring case,
// fields exactly.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ovx {

struct DornField {
  std::string_view name;
  char type = 0;  // i, s, S, b, B (other letters carry no value)
  uint8_t number = 0;
};

struct DornTable {
  std::string_view name;
  uint8_t number = 0;
  std::vector<DornField> fields;  // in the order of the table line
  bool fileopt = false;           // the text's "fileopt" value is not 0

  // First field with exactly this name / number, or null.
  const DornField* field(std::string_view fieldName) const;
  const DornField* field(uint8_t fieldNumber) const;
};

constexpr int kDornErrNoTable = -100;

// The table named `name` (ignoring case) of `text`. kDornErrNoTable when
// there is none or its number is 0 or not a byte. The views point into `text`.
int findTableByName(std::string_view text, std::string_view name, DornTable* out);
// The table whose number is `number`.
int findTableByNumber(std::string_view text, uint8_t number, DornTable* out);

}  // namespace ovx
