// The small fixed-size codes inside templates: minutiae, singular points,
// the header word, and the centre-out order in which orientation rows travel.
#pragma once

#include <cstdint>

#include "template/byte_io.h"
#include "template/template_codec.h"

namespace ovx::tpl {

// 5-byte minutia code of formats 32 and 33. The writer caps X and Y at 511 in
// the feature itself.
void putMinutia(ByteWriter& w, Features& f, int i);
bool getMinutia(ByteReader& r, Features& f, int i);

// 32-bit singular point code; the writer caps SX, SY and SD in the feature.
void putSingular(ByteWriter& w, Features& f, int i);
bool getSingular(ByteReader& r, Features& f, int i);

// The old format's codes (degrees converted to the library's direction unit).
int directionFromDegrees(int degrees);

// Orientation rows visit order: F/2, F/2 + 1, F/2 - 1, ... (1-based, F + 1
// visits, some of which fall outside 1..F and are skipped).
inline int visitRow(int fieldSize, int visit) {
  int centre = fieldSize / 2;
  int k = (visit + 1) / 2;
  return (visit % 2 == 1) ? centre + k : centre - k;
}

// Format 32 and old-format rows: [first][last][values first..last].
bool readRows(ByteReader& r, Features& f, int fieldSize, int rowsStored);

}  // namespace ovx::tpl
