// The logs as the terminal-API log functions meet them: the table read
// (command 7) of the log tables as bare records, exact attendance bytes in
// place of those made from the logs, a terminal without the data-set read
// (command 120), and the realtime log (command 90).
#include <algorithm>
#include <cstring>

#include "terminal_state.h"

namespace ovx::sim {

using namespace term;
using Impl = TerminalSim::Impl;

namespace {

constexpr uint16_t kCmdRealtimeLog = 90;
constexpr size_t kRealtimeReply = 1024;
constexpr uint8_t kTableAttLog = 1, kTableOpLog = 4;

bool allZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

SharedBytes withoutLength(const Bytes& set) {
  return std::make_shared<const Bytes>(set.size() > 4 ? set.begin() + 4 : set.end(), set.end());
}

// The firmware text with a trailing month-name date turned into digits
// ("Ver 6.60 Apr 28 2015" -> "Ver 6.60 20150428"), the terminal's own copy.
std::string versionDigits(const std::string& v) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (v.size() < 20) return v;
  int month = 13;
  for (int i = 0; i < 12; ++i)
    if (v.compare(9, 3, kMonths[i]) == 0) month = i + 1;
  std::string out = v.substr(0, 9) + v.substr(16, 4);
  out += static_cast<char>('0' + month / 10);
  out += static_cast<char>('0' + month % 10);
  out += v.substr(13, 2);
  return out;
}

// Data bytes of a realtime record on this terminal.
size_t realtimeDataSize(const DeviceState& device) {
  if (device.tft()) return 36;
  std::string v = versionDigits(device.firmware);
  v.resize(18, '\0');
  static const char kNewer[18] = "Ver 6.18 20070807";
  return std::memcmp(v.data(), kNewer, sizeof(kNewer)) > 0 ? 16 : 14;
}

TermResp realtimeRead(Impl& m, Request&) {
  LogStore& logs = m.logs;
  const size_t width = realtimeDataSize(m.device);
  Bytes records;
  while (!logs.realtime.empty() && 4 + records.size() + 2 + width <= kRealtimeReply) {
    const auto& e = logs.realtime.front();
    appendU16(records, e.first);
    for (size_t i = 0; i < width; ++i) records.push_back(i < e.second.size() ? e.second[i] : 0);
    logs.realtime.pop_front();
  }
  TermResp r;
  appendU32(r.data, static_cast<uint32_t>(records.size()));
  r.data.insert(r.data.end(), records.begin(), records.end());
  return r;
}

// Command 120 named in a buffered request.
bool asksDataSet(const Bytes& d) { return d.size() >= 3 && getU16(&d[1]) == kCmdDataSetRrq; }

}  // namespace

SharedBytes TerminalSim::Impl::logDataSet(uint16_t cmd, const uint8_t* param, size_t len,
                                          bool padded) const {
  if (padded && allZero(param, len)) len = 0;
  const int table = len ? param[0] : -1;
  const bool attendance = cmd == kCmdAttLogRrq ||
                          ((cmd == kCmdDataSetRrq || cmd == kCmdDbRrq) && table == kTableAttLog);
  if (attendance && logs.rawAtt) return logs.rawAtt;
  if (cmd != kCmdDbRrq) return nullptr;
  if (table == kTableAttLog) return withoutLength(logs.attRecords(people, 0, 0));
  if (table == kTableOpLog) return withoutLength(logs.opRecords(people));
  return nullptr;
}

void addLogCommands(CommandTable& t) {
  const CommandTable::Entry* query = t.find(kCmdQueryData);
  const CommandTable::Entry* dataSet = t.find(kCmdDataSetRrq);
  if (query == nullptr || dataSet == nullptr) return;
  Handler bufferedRead = query->handler;
  Handler directRead = dataSet->handler;
  t.add(kCmdQueryData, [bufferedRead](Impl& m, Request& q) {
    if (!m.logs.dataSetReads && asksDataSet(q.d)) return replyCode(kAckUnknown);
    return bufferedRead(m, q);
  });
  t.add(kCmdDataSetRrq, [directRead](Impl& m, Request& q) {
    if (!m.logs.dataSetReads) return replyCode(kAckUnknown);
    return directRead(m, q);
  });
  t.add(kCmdRealtimeLog, realtimeRead);
}

void TerminalSim::setAttLogBytes(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->logs.rawAtt = std::make_shared<const Bytes>(bytes);
}

void TerminalSim::clearAttLogBytes() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->logs.rawAtt.reset();
}

void TerminalSim::setDataSetReads(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->logs.dataSetReads = on;
}

void TerminalSim::pushRealtimeLog(uint16_t code, const std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->logs.realtime.emplace_back(code, data);
}

size_t TerminalSim::pendingRealtimeLogs() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->logs.realtime.size();
}

}  // namespace ovx::sim
