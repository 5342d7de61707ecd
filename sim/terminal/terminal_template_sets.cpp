// The template set of large-block terminals: the piece-by-piece read (2017)
// delivers fixed 1,670-byte slots (data length, PIN, finger, flag, 1,664
// data bytes) instead of variable records. Other terminals keep the
// variable records of the bulk handlers. Also the read of one template with
// its flag (88): inline, or a direct read on terminals of algorithm 10.
#include <algorithm>
#include <memory>

#include "terminal_state.h"

namespace ovx::sim {

using namespace term;
using Impl = TerminalSim::Impl;

namespace {

constexpr size_t kSlotSize = 1670;
constexpr size_t kSlotData = kSlotSize - 6;

bool largeBlockTerminal(const DeviceState& device) {
  const std::string* platform = device.find("~Platform");
  return platform != nullptr && platform->find("RV5810") != std::string::npos;
}

Bytes slots(const TemplateStore& prints) {
  Bytes r;
  for (const auto& t : prints.templates) {
    const size_t n = std::min(t.data.size(), kSlotData);
    appendU16(r, static_cast<uint16_t>(n));
    appendU16(r, t.pin);
    r.push_back(t.finger);
    r.push_back(t.flag);
    r.insert(r.end(), t.data.begin(), t.data.begin() + static_cast<long>(n));
    r.resize(r.size() + (kSlotData - n), 0);
  }
  return r;
}

// The set in the session (the later 2018 pieces read it), its size answered.
TermResp largeBegin(Impl& m, Request& q) {
  if (!m.largeTemplates) return replyCode(kAckError);
  q.s.large = std::make_shared<const Bytes>(largeBlockTerminal(m.device) ? slots(m.prints)
                                                                         : m.prints.records(-1));
  TermResp r;
  appendU32(r.data, static_cast<uint32_t>(q.s.large->size()));
  return r;
}

constexpr uint16_t kCmdReadWithFlag = 88;
constexpr uint16_t kWhyNotFound = 2;
constexpr uint16_t kWhyBadArgument = 4;

// PIN, finger -> the template and its flag byte.
TermResp readWithFlag(Impl& m, Request& q) {
  if (q.d.size() < 3) return replyCode(kAckError, kWhyBadArgument);
  const TerminalTemplate* t = m.prints.find(getU16(q.d.data()), q.d[2]);
  if (t == nullptr) return replyCode(kAckError, kWhyNotFound);
  Bytes data = t->data;
  data.push_back(t->flag);
  if (!m.device.algorithm10()) {
    TermResp r;
    r.data = std::move(data);
    return r;
  }
  const auto set = std::make_shared<const Bytes>(std::move(data));
  Bytes prep;
  appendU32(prep, static_cast<uint32_t>(set->size()));
  appendU32(prep, static_cast<uint32_t>(m.blockSize));
  return m.blockStream(q.h.replyId, q.s.id, set, 0, set->size(), prep);
}

}  // namespace

void addTemplateSetCommands(CommandTable& t) {
  t.add(kCmdLargeBegin, largeBegin);
  t.add(kCmdReadWithFlag, readWithFlag);
}

}  // namespace ovx::sim
