// Storage blocks for backups: the block list (command 51: a zero byte, the
// number of codes, the codes) and ranged reads of memory blocks (command
// 111: address and length, u32 each, answered as a data set when the range
// lies inside a block set with setMemoryBlock, else CMD_ACK_ERROR), and the
// report sets of commands 35-37 (byte count, records; setReportSet).
#include <algorithm>

#include "terminal_state.h"

namespace ovx::sim {

using namespace term;
using Impl = TerminalSim::Impl;
using Lock = std::lock_guard<std::mutex>;

namespace {

constexpr uint16_t kCmdBlockList = 51;
constexpr uint16_t kCmdReadMemory = 111;

SharedBytes memoryRange(const Impl& m, const uint8_t* p, size_t n) {
  if (n < 8) return nullptr;
  const uint32_t address = getU32(p), length = getU32(p + 4);
  for (const auto& [start, bytes] : m.storage.blocks) {
    if (address < start || address - start > bytes.size()) continue;
    const size_t at = address - start;
    if (length > bytes.size() - at) continue;
    return std::make_shared<const Bytes>(bytes.begin() + static_cast<long>(at),
                                         bytes.begin() + static_cast<long>(at + length));
  }
  return nullptr;
}

// A report set: its byte count, then the records (empty when none set).
SharedBytes reportSet(uint16_t command, const Impl& m) {
  Bytes b;
  const auto it = m.storage.reportSets.find(command);
  const Bytes none;
  const Bytes& records = it == m.storage.reportSets.end() ? none : it->second;
  appendU32(b, static_cast<uint32_t>(records.size()));
  b.insert(b.end(), records.begin(), records.end());
  return std::make_shared<const Bytes>(std::move(b));
}

}  // namespace

void addStorageCommands(CommandTable& t) {
  t.add(kCmdBlockList, [](Impl& m, Request&) {
    TermResp r;
    r.data.push_back(0);
    const int count = m.storage.blockListCount;
    r.data.push_back(static_cast<uint8_t>(count >= 0 ? count : static_cast<int>(m.storage.blockList.size())));
    r.data.insert(r.data.end(), m.storage.blockList.begin(), m.storage.blockList.end());
    return r;
  });
  t.addDataSet(kCmdReadMemory, memoryRange);
  t.add(kCmdReadMemory, dataSetReply);
  for (uint16_t c : {35, 36, 37})
    t.addDataSet(c, [c](const Impl& m, const uint8_t*, size_t) { return reportSet(c, m); });
}

void TerminalSim::setReportSet(uint16_t command, const std::vector<uint8_t>& records) {
  Lock lock(impl_->mu);
  impl_->storage.reportSets[command] = records;
}

void TerminalSim::setBlockList(const std::vector<uint8_t>& codes, int count) {
  Lock lock(impl_->mu);
  impl_->storage.blockList.assign(codes.begin(), codes.begin() + std::min<size_t>(codes.size(), 255));
  impl_->storage.blockListCount = count < 0 ? -1 : std::min(count, 255);
}

void TerminalSim::setMemoryBlock(uint32_t address, const std::vector<uint8_t>& bytes) {
  Lock lock(impl_->mu);
  impl_->storage.blocks[address] = bytes;
}

}  // namespace ovx::sim
