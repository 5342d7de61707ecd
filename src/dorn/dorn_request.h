// Byte-coded table requests built from the caller's text: the read request
// (table part, options part, filter part) and the row data of writes,
// counts and deletes. Integers travel in the fewest bytes that hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dorn/dorn_table_struct.h"
#include "dorn/tbuffer.h"

namespace ovx {

// Request codes of the table functions.
constexpr int kDornErrFieldName = -101;     // a field name is not in the table
constexpr int kDornErrEntryCount = -102;    // a row has another entry count than the first
constexpr int kDornErrEntryNames = -103;    // a row's names differ from the first row's
constexpr int kDornErrMalformed = -105;     // answer record malformed
constexpr int kDornErrRequest = -106;       // no buffer, or request above the limit
constexpr int kDornErrOptions = -108;       // invalid read options
constexpr int kDornErrTextTooLong = -112;   // text answer does not fit the buffer
constexpr int kDornErrNoFields = -114;      // answer without fields
constexpr int kDornErrUnknownField = -115;  // answer names a field the table lacks
constexpr int kDornErrValue = -11;          // a value or list too large for its length field
constexpr int kDornErrMemory = -3;          // memory exhausted

constexpr size_t kDornMaxRequest = 0x1000000;  // row data above this is refused
constexpr size_t kDornMaxOptions = 255;        // bytes of the read conditions

// Where a value travels: the 0 integer is sent as length 0 in row data and
// as length 1 with a zero byte in read conditions; b and B values are
// Base64-decoded in row data, sent as their own characters in conditions
// (b and unknown letters carry no value there).
enum class ValueForm { Row, Condition };

// Appends an integer: length byte (1-4, 0 for a zero in row data), value bytes.
bool appendInteger(TBuffer* out, uint32_t value, ValueForm form);
// Decimal text to the 32-bit value sent (as strtoul on a 32-bit target:
// digits after optional spaces and sign, saturated, "-n" wraps; none gives 0).
uint32_t parseInteger(std::string_view text);

enum class ValueStatus { Ok, TooLong, BadBase64, NoMemory };
ValueStatus appendValue(TBuffer* out, char type, std::string_view text, ValueForm form);

// Read request: table part, options part and filter part. `newRecord` is
// set when the options asked for new records only. 0 or a request code.
int buildReadRequest(const DornTable& table, const char* fields, const char* filter,
                     const char* options, TBuffer* out, bool* newRecord);
int appendReadTablePart(const DornTable& table, const char* fields, TBuffer* out);
int appendOptionsPart(const DornTable& table, const char* options, TBuffer* out, bool* newRecord);
int appendFilterPart(const DornTable& table, const char* filter, TBuffer* out);

// Row data of writes, counts and deletes from tab-separated name=value
// lines; more than `limit` bytes gives kDornErrRequest.
int buildRowData(const DornTable& table, const char* rows, size_t limit, TBuffer* out);

}  // namespace ovx
