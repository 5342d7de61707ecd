#include "standalone/api/api_read_table.h"

#include "standalone/api/api_results.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"

namespace ovx {

int readGenericTable(TerminalApi& api, uint8_t* buffer, int size) {
  if (buffer == nullptr || size < 1) return kApiBadArgument;
  uint16_t code = CMD_DB_RRQ;
  readData(api.engine, &code, buffer, size, 1, static_cast<int>(api.blockSize),
           static_cast<int>(api.dataTimeoutMs));
  return code == CMD_ACK_OK ? kApiOk : kApiNoAck;
}

}  // namespace ovx
