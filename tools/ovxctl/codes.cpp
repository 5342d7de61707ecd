/*
 * Turns numeric result codes into text for error lines. Two constant tables hold the texts: one of
 * symbolic names, one of plain descriptions. panelCodeName searches them in that order, and
 * failureLine puts its answer between the number and the function's name. A code found in neither
 * table yields an empty text, not an error, so the number itself still reaches the user.
 */
#include "codes.h"

namespace ovxctl {
namespace {

struct Named {
  int code;
  const char* name;
};

// The panel's and the session layer's named codes.
constexpr Named kNamed[] = {
    {-1, "ERR_SEND_FAILED"},
    {-2, "ERR_NORESPOSE"},
    {-3, "ERR_BUFFER_NOT_ENOUGH"},
    {-4, "ERR_DATA_COMPRESS_FAILED"},
    {-5, "ERR_DATA_READ_LENGTH_ERROR"},
    {-6, "ERR_DATA_CPLENGTH_ERROR"},
    {-7, "ERR_CMD_REPEAT"},
    {-8, "ERR_CMD_UNAUTH"},
    {-9, "ERR_CMD_DATA_CRC_ERROR"},
    {-10, "ERR_CMD_DATA_API_ERROR"},
    {-11, "ERR_CMD_DATA_PARA_ERROR"},
    {-12, "ERR_CMD_PROCESS_ERROR"},
    {-13, "ERR_CMD_ERROR_CMD"},
    {-14, "ERR_CMD_COMKEY_ERROR"},
    {-15, "ERR_CMD_WFILE_ERR"},
    {-16, "ERR_CMD_RFILE_ERR"},
    {-17, "ERR_CMD_FILE_NOTEXIST"},
    {-18, "ERR_CMD_NOSPACE"},
    {-99, "ERR_CMD_UNKNOWN"},
};

// Codes of the request functions, the session layer and the comm modules
// that carry no name of their own.
constexpr Named kDescribed[] = {
    {-100, "table not found"},
    {-101, "field not in the table"},
    {-102, "a row has a different number of entries than the first"},
    {-103, "a row's field names differ from the first row's"},
    {-104, "realtime answer is not a whole number of records"},
    {-105, "answer record malformed"},
    {-106, "no buffer, or request longer than 16 MiB"},
    {-107, "reading the table structure failed"},
    {-108, "invalid read options"},
    {-109, "chunk reply for the wrong position"},
    {-110, "frame too large for the link"},
    {-111, "frame longer than the receive buffer"},
    {-112, "answer does not fit the buffer"},
    {-114, "answer without fields"},
    {-115, "answer names a field the table does not have"},
    {-116, "panel refused a chunk"},
    {-117, "bad or incomplete frame"},
    {-201, "comm library did not load"},
    {-202, "comm module lacks an entry point"},
    {-203, "the link did not open"},
    {-308, "link lost"},
    {-401, "not supported"},
};

// N is deduced from the array, so a table can grow without a count to keep in step. The scan stops
// at the first match; a second entry for the same code would never be seen.
template <size_t N>
const char* find(const Named (&table)[N], int code) {
  for (const Named& n : table)
    if (n.code == code) return n.name;
  return nullptr;
}

}  // namespace

std::string panelCodeName(int code) {
  if (const char* n = find(kNamed, code)) return n;
  if (const char* d = find(kDescribed, code)) return d;
  return "";
}

std::string failureLine(const std::string& what, const char* function, int code) {
  std::string line = what + " failed: " + std::to_string(code);
  const std::string name = panelCodeName(code);
  // The test avoids a double space for unknown codes: -9 gives "read failed: -9
  // ERR_CMD_DATA_CRC_ERROR (F)", while -113, which has no entry, gives "read failed: -113 (F)".
  if (!name.empty()) line += " " + name;
  line += " (" + std::string(function) + ")";
  return line;
}

}  // namespace ovxctl
