// Table-structure texts looked up by name and number, and requests built
// from what they define. Input: a table name, a line feed, then the text
// (at most 4096 bytes, as a handle holds it).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dorn/dorn_request.h"
#include "dorn/dorn_table_struct.h"
#include "dorn/tbuffer.h"
#include "runtime/log.h"

// Refusals are logged at error level; keep the run quiet and fast.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ovx::setLogLevel(static_cast<ovx::LogLevel>(static_cast<int>(ovx::LogLevel::Error) + 1));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 + 64) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  const std::string name = nl == std::string::npos ? input : input.substr(0, nl);
  const std::string text = nl == std::string::npos ? std::string() : input.substr(nl + 1);

  ovx::DornTable t;
  if (ovx::findTableByName(text, name, &t) == 0) {
    if (t.number == 0) std::abort();
    // A request naming every field, conditions on each, and a row of them.
    std::string filter, row;
    for (const ovx::DornField& f : t.fields) {
      if (f.name.find_first_of("\t\r\n") != std::string::npos) continue;
      if (!filter.empty()) filter += '\t';
      filter += std::string(f.name) + "=1";
    }
    row = filter;
    ovx::TBufferPtr req(ovx::createRamBuffer(16));
    bool newRecord = false;
    ovx::buildReadRequest(t, "*", filter.c_str(), filter.c_str(), req.get(), &newRecord);
    ovx::TBufferPtr rows(ovx::createRamBuffer(16));
    ovx::buildRowData(t, (row + "\n" + row).c_str(), ovx::kDornMaxRequest, rows.get());
  }
  if (!input.empty()) {
    ovx::DornTable byNumber;
    if (ovx::findTableByNumber(text, data[0], &byNumber) == 0 && byNumber.number != data[0])
      std::abort();
  }
  return 0;
}
