// Punches of the log file: read once per run, indexed by user number in file
// order, and handed out time-ordered per user and period.
#include <algorithm>

#include "attendance/att_bytes.h"
#include "attendance/att_engine.h"

namespace ovx::att {

namespace {

void loadLogs(Engine& e) {
  if (e.logsLoaded) return;
  e.logsLoaded = true;
  e.logData = readWhole(e.fd[kFileLog]);
  e.logRecords = static_cast<std::uint32_t>(e.logData.size() / kLogSize);
  e.logData.resize(static_cast<std::size_t>(e.logRecords) * kLogSize);  // drop a short tail
  for (std::uint32_t i = 0; i < e.logRecords; ++i) {
    e.logsByUser[getU16(&e.logData[static_cast<std::size_t>(i) * kLogSize])].push_back(i);
  }
}

// Where a punch of time t goes among the n time-ordered ones: the place of an
// equal time when the search meets one, else before the first later time.
int insertPos(const std::uint32_t* times, int n, std::uint32_t t) {
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (times[mid] == t) return mid;
    if (times[mid] < t) lo = mid + 1;
    else hi = mid - 1;
  }
  return lo;
}

template <typename Visit>
void forEachRecord(Engine& e, std::uint32_t userNo, Visit visit) {
  loadLogs(e);
  std::uint16_t u = static_cast<std::uint16_t>(userNo);
  if (u == 0) {
    for (std::uint32_t i = 0; i < e.logRecords; ++i) {
      if (!visit(&e.logData[static_cast<std::size_t>(i) * kLogSize])) return;
    }
    return;
  }
  auto it = e.logsByUser.find(u);
  if (it == e.logsByUser.end()) return;
  for (std::uint32_t i : it->second) {
    if (!visit(&e.logData[static_cast<std::size_t>(i) * kLogSize])) return;
  }
}

}  // namespace

int getAttLog(Engine& e, std::uint32_t userNo, std::uint32_t from, std::uint32_t to,
              std::uint8_t* dst, int max) {
  if (dst == nullptr || max <= 0) return 0;
  std::vector<std::uint32_t> times(static_cast<std::size_t>(max));
  int n = 0;
  forEachRecord(e, userNo, [&](const std::uint8_t* rec) {
    std::uint32_t t = getU32(rec + kLogTimeOff);
    if (t == 0 || t < from || t > to) return true;
    int pos = insertPos(times.data(), n, t);
    std::memmove(dst + static_cast<std::size_t>(pos + 1) * kLogSize,
                 dst + static_cast<std::size_t>(pos) * kLogSize,
                 static_cast<std::size_t>(n - pos) * kLogSize);
    std::memmove(times.data() + pos + 1, times.data() + pos,
                 static_cast<std::size_t>(n - pos) * sizeof(std::uint32_t));
    std::memcpy(dst + static_cast<std::size_t>(pos) * kLogSize, rec, kLogSize);
    times[static_cast<std::size_t>(pos)] = t;
    ++n;
    return n < max;
  });
  return n;
}

bool haveAttLog(Engine& e, std::uint32_t userNo, std::uint32_t from, std::uint32_t to) {
  if (to < from) return false;
  // Days [day, day + 86399] for day = from, from + 86400, ... <= to.
  std::uint64_t lastDay = from + (static_cast<std::uint64_t>(to - from) / 86400) * 86400;
  std::uint64_t last = lastDay + 86399;
  bool found = false;
  loadLogs(e);
  auto it = e.logsByUser.find(static_cast<std::uint16_t>(userNo));
  if (it == e.logsByUser.end()) return false;
  for (std::uint32_t i : it->second) {
    std::uint32_t t = getU32(&e.logData[static_cast<std::size_t>(i) * kLogSize] + kLogTimeOff);
    if (t != 0 && t >= from && t <= last) {
      found = true;
      break;
    }
  }
  return found;
}

}  // namespace ovx::att
