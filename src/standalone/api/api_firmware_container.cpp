#include "standalone/api/api_firmware_container.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/devtime_version.h"
#include "runtime/log.h"
#include "runtime/text_utils.h"
#include "standalone/engine/packet.h"

namespace ovx {

namespace {

constexpr char kVersionNoOs[] = "FirmwareVersion=";
constexpr char kVersionOs[] = "XEM200_FirmwareVersion=";
constexpr char kLength[] = "FirmwareLength=";
constexpr char kChecksum[] = "FirmwareCheckSum=";
constexpr size_t kVersionWork = 64;  // a normalised version compares in this many bytes

// The text in pieces as a 4000-byte line reader gives them: through the
// line's end, or 3999 characters of a longer line.
class Lines {
 public:
  Lines(const char* text, size_t size) : text_(text), size_(size) {}
  bool next(std::string* line) {
    if (at_ >= size_) return false;
    const size_t room = std::min(kContainerLinePiece, size_ - at_);
    const void* nl = std::memchr(text_ + at_, '\n', room);
    const size_t n = nl ? static_cast<size_t>(static_cast<const char*>(nl) - (text_ + at_)) + 1 : room;
    line->assign(text_ + at_, n);
    at_ += n;
    // A zero byte ends a line's text, as for a C line buffer.
    const size_t zero = line->find('\0');
    if (zero != std::string::npos) line->resize(zero);
    return true;
  }

 private:
  const char* text_;
  size_t size_;
  size_t at_ = 0;
};

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The value after `prefix`, without its line ending.
std::string valueOf(const std::string& line, const char* prefix) {
  std::string v = line.substr(std::strlen(prefix));
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}

std::string withoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// A decimal value; false for anything else or a value outside [0, max].
bool decimalValue(const std::string& text, int64_t max, int64_t* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < 0 || v > max) return false;
  *out = v;
  return true;
}

// Decodes one data line's hex text, appending to payload; false (nothing
// appended) when it would pass `limit` bytes.
bool appendHex(const std::string& hex, std::vector<uint8_t>* payload, size_t limit) {
  std::vector<uint8_t> scratch(hex.size() / 2 + 1);
  const int n = decode16(hex.c_str(), scratch.data());
  if (n <= 0) return true;
  if (payload->size() + static_cast<size_t>(n) > limit) return false;
  payload->insert(payload->end(), scratch.begin(), scratch.begin() + n);
  return true;
}

// True when `version` (normalised) compares above `current` as text.
bool newerThan(const std::string& version, const char* current) {
  std::vector<char> work(std::max(version.size() + 1, kVersionWork), '\0');
  std::memcpy(work.data(), version.data(), version.size());
  convertVersionMonth(work.data());
  return std::strcmp(work.data(), current != nullptr ? current : "") > 0;
}

}  // namespace

FirmwareImage parseFirmwareContainer(const char* text, size_t size, int hasOS,
                                     const char* current) {
  FirmwareImage image;
  if (text == nullptr) return image;
  Lines lines(text, size);
  std::string line;
  bool haveLength = false, haveChecksum = false;
  int64_t checksum = 0;
  int nextData = 0;
  while (lines.next(&line)) {
    if (!haveLength && !haveChecksum) {
      const bool noOs = startsWith(line, kVersionNoOs), os = startsWith(line, kVersionOs);
      if (noOs || os) {
        image.version = valueOf(line, noOs ? kVersionNoOs : kVersionOs);
        if ((noOs && hasOS != 0) || (os && hasOS == 0)) {
          OVX_LOGW("firmware file is for the other kind of terminal\n");
          return image;
        }
        if (!newerThan(image.version, current)) {
          OVX_LOGW("firmware %s is not newer than the terminal's\n", image.version.c_str());
          return image;
        }
        continue;
      }
    }
    if (!(haveLength && haveChecksum)) {
      if (startsWith(line, kLength)) {
        if (!decimalValue(valueOf(line, kLength), kContainerMaxPayload, &image.length)) {
          OVX_LOGW("firmware length unusable\n");
          return image;
        }
        haveLength = true;
        image.payload.reserve(static_cast<size_t>(image.length));
      } else if (startsWith(line, kChecksum)) {
        if (!decimalValue(valueOf(line, kChecksum), 0xFFFF, &checksum)) {
          OVX_LOGW("firmware checksum unusable\n");
          return image;
        }
        haveChecksum = true;
      }
      continue;
    }
    char expected[24];
    std::snprintf(expected, sizeof(expected), "Data%d=", nextData);
    if (!startsWith(line, expected)) continue;
    ++nextData;
    if (!appendHex(valueOf(line, expected), &image.payload, static_cast<size_t>(image.length))) {
      OVX_LOGW("firmware data pass the declared length\n");
      return image;
    }
    if (static_cast<int64_t>(image.payload.size()) == image.length) break;
  }
  const auto n = static_cast<int64_t>(image.payload.size());
  if (!haveLength || !haveChecksum || n == 0 || n != image.length) {
    OVX_LOGW("firmware payload short (%lld of %lld bytes)\n", static_cast<long long>(n),
             static_cast<long long>(image.length));
    return image;
  }
  const uint16_t sum = PacketChecksum(image.payload.data(), static_cast<int>(n));
  if (sum != checksum) {
    OVX_LOGW("firmware checksum %u, file says %lld\n", sum, static_cast<long long>(checksum));
    return image;
  }
  image.usable = true;
  return image;
}

UpdateFileImage parseUpdateFile(const char* text, size_t size) {
  UpdateFileImage file;
  if (text == nullptr) return file;
  Lines lines(text, size);
  std::string line, header;
  if (!lines.next(&line)) return file;  // the first line is not used
  if (lines.next(&line)) header = withoutLineEnd(line) + ":";
  bool haveLength = false, haveChecksum = false;
  while (!(haveLength && haveChecksum) && lines.next(&line)) {
    if (!haveLength && startsWith(line, kLength)) {
      if (!decimalValue(valueOf(line, kLength), kContainerMaxPayload, &file.length))
        file.length = 0;
      header += withoutLineEnd(line) + ":";
      haveLength = true;
    } else if (!haveChecksum && startsWith(line, kChecksum)) {
      header += withoutLineEnd(line);
      haveChecksum = true;
    }
  }
  if (header.size() >= kUpdateHeaderSize) header.resize(kUpdateHeaderSize - 1);
  file.header = header;
  std::vector<uint8_t> payload;
  const auto limit = static_cast<size_t>(file.length);
  for (int nextData = 0; payload.size() < limit && lines.next(&line);) {
    char expected[24];
    std::snprintf(expected, sizeof(expected), "Data%d=", nextData);
    if (!startsWith(line, expected)) continue;
    ++nextData;
    if (!appendHex(valueOf(line, expected), &payload, limit)) break;
  }
  payload.resize(limit, 0);
  file.payload = std::move(payload);
  return file;
}

bool readWholeFile(const char* path, std::vector<char>* out, size_t limit) {
  out->clear();
  if (path == nullptr) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  bool ok = true;
  char chunk[65536];
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof(chunk), f);
    if (n == 0) break;
    if (out->size() + n > limit) {
      ok = false;
      break;
    }
    out->insert(out->end(), chunk, chunk + n);
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok;
}

}  // namespace ovx
