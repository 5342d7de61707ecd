// File data: a file's bytes read from or written to the panel by name.
#include <climits>
#include <cstring>
#include <vector>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_handle.h"
#include "dorn/dorn_param.h"
#include "dorn/dorn_transfer.h"

namespace ovx {

namespace {

constexpr int kFileTimeoutFactor = 5;
// Least room offered for the reply to a file write, however small the upload is.
constexpr size_t kFileReplyCapacity = 256;

int fileTimeout(const DornHandle* h) {
  // Widened to long long before multiplying, so a large time-out cannot overflow int. A handle
  // time-out of 3000 ms asks for 15000.
  return scaledTimeout(static_cast<long long>(h->timeout) * kFileTimeoutFactor);
}

}  // namespace

int dornGetDeviceFileData(void* handle, char* buffer, int* length, const char* file,
                          const char* options) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return kDornBadHandle;
  // *length is the capacity on entry and must be positive, which also makes the cast to size_t
  // below valid.
  if (buffer == nullptr || length == nullptr || *length <= 0) return ERR_BUFFER_NOT_ENOUGH;
  const size_t nameLen = file != nullptr ? std::strlen(file) : 0;
  const size_t optLen = options != nullptr ? std::strlen(options) : 0;
  if (nameLen > kFileNameMax) return kDornBadArgument;
  // The request is a name length byte, the name, then the options without a terminator: name
  // "a.txt" with options "x" makes 1 + 5 + 1 = 7 bytes.
  const size_t count = 1 + nameLen + optLen;
  // The request is built in the caller's buffer, so it has to fit there even if the file itself is
  // tiny. Passing this test also means count fits an int.
  if (optLen > static_cast<size_t>(INT_MAX) || count > static_cast<size_t>(*length))
    return ERR_BUFFER_NOT_ENOUGH;
  buffer[0] = static_cast<char>(nameLen);
  if (nameLen > 0) std::memmove(buffer + 1, file, nameLen);
  if (optLen > 0) std::memmove(buffer + 1 + nameLen, options, optLen);
  uint16_t command = CMD_GET_BINARYDATA;
  return dornReadCmdData(h->session, &command, reinterpret_cast<uint8_t*>(buffer), length,
                         static_cast<int>(count), fileTimeout(h));
}

int dornSetDeviceFileData(void* handle, const char* file, const char* data, int count) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return kDornBadHandle;
  const size_t nameLen = file != nullptr ? std::strlen(file) : 0;
  // Null data is accepted only with a count of 0, which sends an empty file body.
  if (nameLen > kFileNameMax || count < 0 || (data == nullptr && count > 0)) return kDornBadArgument;
  const size_t total = 1 + nameLen + static_cast<size_t>(count);
  if (total > static_cast<size_t>(INT_MAX)) return kDornBadArgument;
  // The vector also takes the reply, so it may be larger than the request: a 5-character name with
  // 100 data bytes gives a total of 106 in a 256-byte area, and only the 106 are sent.
  std::vector<uint8_t> request(total < kFileReplyCapacity ? kFileReplyCapacity : total);
  request[0] = static_cast<uint8_t>(nameLen);
  if (nameLen > 0) std::memcpy(request.data() + 1, file, nameLen);
  if (count > 0) std::memcpy(request.data() + 1 + nameLen, data, static_cast<size_t>(count));
  uint16_t command = CMD_SET_BINARYDATA;
  const int capacity = static_cast<int>(request.size());
  return dornSendCmdData(h->session, &command, &capacity, request.data(), static_cast<int>(total),
                         fileTimeout(h));
}

}  // namespace ovx
