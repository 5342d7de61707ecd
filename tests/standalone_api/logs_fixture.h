// Shared by the log tests: a simulator, the terminal API's handle to it,
// the enumerated records as plain values, and the log records as the wire
// carries them, written out field by field here (independent of the
// client's codecs); device times come from the simulator's own codec.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "terminal_time.h"

namespace ovx::test {

using Bytes = std::vector<uint8_t>;

inline void putLe(Bytes& b, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void putField(Bytes& b, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}
inline Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The set as a table request answers it: its byte count, then the records.
inline Bytes counted(const Bytes& records) {
  Bytes b;
  putLe(b, records.size(), 4);
  return cat(b, records);
}

inline uint32_t devTime(int year, int month, int day, int hour, int minute, int second) {
  return sim::term::encodeDeviceTime(sim::term::DateTime{year, month, day, hour, minute, second});
}

// Compact records: long (PIN, codes, 0, time) and short (PIN, codes with
// the short bit and the delta's high bits, the delta's low byte).
inline Bytes longRecord(uint16_t pin, int codeA, int codeB, uint32_t time) {
  Bytes b;
  putLe(b, pin, 2);
  b.push_back(static_cast<uint8_t>((codeB << 5) | (codeA << 3)));
  b.push_back(0);
  putLe(b, time, 4);
  return b;
}
inline Bytes shortRecord(uint16_t pin, int codeA, int codeB, uint32_t delta) {
  Bytes b;
  putLe(b, pin, 2);
  b.push_back(static_cast<uint8_t>((codeB << 5) | (codeA << 3) | 0x04 | (delta >> 8)));
  b.push_back(static_cast<uint8_t>(delta));
  return b;
}

// One record as the enumerating functions return it.
struct Punch {
  int user = 0, codeA = 0, codeB = 0;
  sim::term::DateTime at;
  int extraValue = 0, extraWord = 0, workCode = 0;
  std::string id;

  uint32_t time() const { return sim::term::encodeDeviceTime(at); }
};

// Firmware texts either side of "Ver 5.04" and "Ver 6.01" as a serial or
// USB connect would have read them (network links keep "Ver 5.04").
constexpr const char* kOldFirmware = "Ver 5.02 20040112";
constexpr const char* kPre601Firmware = "Ver 5.20 20060602";
constexpr const char* kNewFirmware = "Ver 6.60 20150428";

class LogsTest : public ApiNetTest {
 protected:
  void* openWith(const char* firmware = nullptr) {
    void* h = open();
    if (h != nullptr && firmware != nullptr) setFirmware(h, firmware);
    return h;
  }
  static void setFirmware(void* h, const char* firmware) {
    std::memset(api(h).firmwareVersion, 0, sizeof(api(h).firmwareVersion));
    std::strncpy(api(h).firmwareVersion, firmware, sizeof(api(h).firmwareVersion) - 1);
  }

  // X_GetLog (or X_GetExtLog) until it stops; *last gets the last result.
  static std::vector<Punch> enumerate(void* h, bool ext = false, int* last = nullptr,
                                      size_t limit = 200000) {
    std::vector<Punch> out;
    int r = 0;
    while (out.size() < limit) {
      Punch p;
      char a = 0, b = 0;
      auto& t = p.at;
      r = ext ? X_GetExtLog(h, &p.user, &a, &b, &t.year, &t.month, &t.day, &t.hour, &t.minute,
                            &t.second, &p.extraValue, &p.extraWord)
              : X_GetLog(h, &p.user, &a, &b, &t.year, &t.month, &t.day, &t.hour, &t.minute,
                         &t.second);
      if (r != 1) break;
      p.codeA = static_cast<uint8_t>(a);
      p.codeB = static_cast<uint8_t>(b);
      out.push_back(p);
    }
    if (last != nullptr) *last = r;
    return out;
  }

  // X_SSR_GetLog until it stops.
  static std::vector<Punch> enumerateSsr(void* h, int* last = nullptr) {
    std::vector<Punch> out;
    int r = 0;
    while (out.size() < 200000) {
      Punch p;
      char id[25] = {};
      char a = 0, b = 0;
      auto& t = p.at;
      r = X_SSR_GetLog(h, id, &a, &b, &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                       &p.workCode);
      if (r != 1) break;
      p.id = id;
      p.codeA = static_cast<uint8_t>(a);
      p.codeB = static_cast<uint8_t>(b);
      out.push_back(p);
    }
    if (last != nullptr) *last = r;
    return out;
  }

  // Parameter bytes of the buffered requests (CMD_QUERY_DATA) for `command`.
  std::vector<Bytes> queriesFor(uint16_t command) const {
    std::vector<Bytes> out;
    for (const auto& p : received(1503))
      if (p.data.size() >= 3 && p.data[0] == 1 && (p.data[1] | (p.data[2] << 8)) == command)
        out.emplace_back(p.data.begin() + 3, p.data.end());
    return out;
  }

  // The simulator's punches, as the enumeration must give them.
  std::vector<Punch> expectedPunches(bool secondNumbers = false) const {
    std::vector<Punch> out;
    const auto users = sim.users();
    for (const auto& l : sim.attLogs()) {
      Punch p;
      p.user = l.pin;
      if (secondNumbers)
        for (const auto& u : users)
          if (u.pin == l.pin && u.pin2 != 0) p.user = static_cast<int>(u.pin2);
      p.codeA = l.codeA;
      p.codeB = l.codeB;
      p.at = sim::term::decodeDeviceTime(l.time);
      p.workCode = static_cast<int>(l.workCode);
      out.push_back(p);
    }
    return out;
  }
};

inline bool sameTime(const sim::term::DateTime& a, const sim::term::DateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// Field-by-field comparison; the first difference is reported.
inline ::testing::AssertionResult samePunches(const std::vector<Punch>& got,
                                              const std::vector<Punch>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " records, want " << want.size();
  for (size_t i = 0; i < got.size(); ++i) {
    const Punch& g = got[i];
    const Punch& w = want[i];
    if (g.user != w.user || g.codeA != w.codeA || g.codeB != w.codeB || !sameTime(g.at, w.at))
      return ::testing::AssertionFailure()
             << "record " << i << ": user " << g.user << " (want " << w.user << "), codes "
             << g.codeA << "/" << g.codeB << " (want " << w.codeA << "/" << w.codeB << "), time "
             << g.time() << " (want " << w.time() << ")";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace ovx::test
