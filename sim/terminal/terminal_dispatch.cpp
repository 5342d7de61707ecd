// Request handling: the record of every packet, the command table with the
// fault knobs around it, the session commands and the event queues.
#include <algorithm>

#include "terminal_net.h"
#include "terminal_secret.h"
#include "terminal_state.h"

namespace ovx::sim {

using namespace term;

namespace {

constexpr size_t kMaxRecords = 20000;

bool okish(uint16_t code) {
  return code == kAckOk || code == kAckData || code == kCmdPrepareData || code == kCmdData;
}

}  // namespace

TermResp replyCode(uint16_t code, int why) {
  TermResp r;
  r.code = code;
  if (why >= 0) r.field = static_cast<uint16_t>(why);
  return r;
}

TermResp replyText(const std::string& text) {
  TermResp r;
  r.data.assign(text.begin(), text.end());
  r.data.push_back(0);
  return r;
}

void CommandTable::add(uint16_t command, Handler handler, bool open) {
  entries_[command] = Entry{std::move(handler), open};
}

const CommandTable::Entry* CommandTable::find(uint16_t command) const {
  const auto it = entries_.find(command);
  return it == entries_.end() ? nullptr : &it->second;
}

void CommandTable::addDataSet(uint16_t command, DataSetFn fn) {
  dataSets_[command] = std::move(fn);
}

const DataSetFn* CommandTable::findDataSet(uint16_t command) const {
  const auto it = dataSets_.find(command);
  return it == dataSets_.end() ? nullptr : &it->second;
}

TerminalSim::Impl::Impl() {
  addSessionCommands(commands);
  addDeviceCommands(commands);
  addTableCommands(commands);
  addUserCommands(commands);
  addTemplateCommands(commands);
  addBulkCommands(commands);
  addControlCommands(commands);
  addPhotoCommands(commands);
  addStorageCommands(commands);
  addTemplateSetCommands(commands);
  addUserTableCommands(commands);
  addLogCommands(commands);
  addScheduleCommands(commands);
}

// --- Faults ---

std::optional<uint16_t> Faults::before(uint16_t command) {
  if (unknown.count(command)) return kAckUnknown;
  auto retry = retryCount.find(command);
  if (retry != retryCount.end() && retry->second > 0) {
    --retry->second;
    return kAckRetry;  // busy: nothing done
  }
  auto refuse = errorCount.find(command);
  if (refuse != errorCount.end() && refuse->second > 0) {
    --refuse->second;
    return kAckError;  // refused: nothing done
  }
  return std::nullopt;
}

void Faults::after(uint16_t command, TermResp& r) {
  auto rep = repeatCount.find(command);
  if (rep != repeatCount.end() && rep->second > 0 && !r.silent && okish(r.code)) {
    // Done, and answered as a repeated request: no data with it.
    --rep->second;
    r.code = kAckRepeat;
    r.data.clear();
    r.stream.clear();
    r.closeAfterStream = -1;
    return;
  }
  hash(command, r);
  blocks(r);
}

bool Faults::dropReply(uint16_t command) {
  if (dropCount <= 0 || (dropCommand >= 0 && dropCommand != command)) return false;
  --dropCount;
  return true;
}

bool Faults::staleReply(uint16_t replyId) {
  if (staleCount <= 0 || replyId < 2) return false;
  --staleCount;
  return true;
}

// The hash a reply carries (the buffered copy's at offset 9 of the answer
// to CMD_QUERY_DATA, the upload's in the answer to CMD_QUERY_DATA_HASH),
// made wrong while the fault lasts.
void Faults::hash(uint16_t command, TermResp& r) {
  if (wrongHashCount <= 0 || r.code != kAckOk) return;
  size_t at = 0;
  if (command == kCmdQueryData && r.data.size() >= 13)
    at = 9;
  else if (command == kCmdQueryDataHash && r.data.size() >= 4)
    at = 0;
  else
    return;
  --wrongHashCount;
  putU32(&r.data[at], (getU32(&r.data[at]) + 1) % 0xFEFFFFu);
}

namespace {

bool isBlock(const TermPacketOut& p) {
  const uint8_t* h = p.isSlice() ? p.header : p.bytes.data();
  return p.size() >= kHeaderSize && getU16(h) == kCmdData;
}

}  // namespace

// The blocks of a streamed reply (CMD_PREPARE_DATA, then CMD_DATA packets
// and the closing CMD_ACK_OK): damaged, skipped, sent last first, or the link
// closed after some of them.
void Faults::blocks(TermResp& r) {
  if (r.code != kCmdPrepareData || r.stream.empty()) return;
  auto& b = r.stream;
  size_t n = 0;
  while (n < b.size() && isBlock(b[n])) ++n;
  if (n > 0) {
    const auto last = static_cast<int>(n) - 1;
    if (damageCount > 0) {
      --damageCount;
      TermPacketOut& p = b[static_cast<size_t>(std::min(damageIndex, last))];
      p = TermPacketOut(p.whole());
      p.bytes.back() ^= 0x5A;  // the checksum no longer matches
    }
    if (skipCount > 0) {
      --skipCount;
      b.erase(b.begin() + std::min(skipIndex, last));
      --n;
    }
    if (outOfOrder > 0) {
      --outOfOrder;
      std::reverse(b.begin(), b.begin() + static_cast<long>(n));
    }
  }
  if (disconnectAfter >= 0) {
    r.closeAfterStream = disconnectAfter;
    disconnectAfter = -1;
  }
}

// --- Records ---

void TerminalSim::Impl::record(std::deque<TerminalPacket>& to, TerminalLink kind, int link,
                               const Bytes& bytes) {
  if (!recording) return;
  TerminalPacket p;
  p.link = kind;
  p.peer = link;
  Header h;
  bool ok = false;
  if (parsePacket(bytes.data(), bytes.size(), &h, &ok)) {
    p.command = h.command;
    p.checksum = h.checksum;
    p.sessionId = h.sessionId;
    p.replyId = h.replyId;
    p.data.assign(bytes.begin() + kHeaderSize, bytes.end());
  }
  p.checksumOk = ok;
  p.bytes = bytes;
  to.push_back(std::move(p));
  while (to.size() > kMaxRecords) to.pop_front();
}

// --- Dispatch ---

TermResp TerminalSim::Impl::dispatch(Request& q) {
  const CommandTable::Entry* e = commands.find(q.command());
  if (e != nullptr && e->open) {
    if (q.command() != kCmdConnect && q.s.open && q.h.sessionId != q.s.id)
      return replyCode(kAckUnauth);
  } else if (!q.s.open || !q.s.authed || q.h.sessionId != q.s.id) {
    // Everything else needs an open, authenticated session of that id.
    return replyCode(kAckUnauth);
  }
  return e != nullptr ? e->handler(*this, q) : replyCode(kAckUnknown);
}

TermOut TerminalSim::Impl::handle(int link, TerminalLink kind, const uint8_t* p, size_t n) {
  TermOut out;
  Header h;
  bool ok = false;
  if (!parsePacket(p, n, &h, &ok)) return out;
  const Bytes whole(p, p + n);
  record(received, kind, link, whole);
  framesCv.notify_all();
  if (!ok) return out;  // a damaged request is not answered
  // Reply codes coming in (the client's acknowledgement of events, its idle
  // CMD_ACK_OK) are not requests: the terminal does not answer them.
  if ((h.command >= kAckOk && h.command <= kAckUnauth) || h.command == kAckUnknown) return out;
  // A terminal that goes away mid-exchange: the link closes, nothing answers.
  if (faults.closeOnRequestCount > 0 && kind == TerminalLink::Tcp) {
    --faults.closeOnRequestCount;
    out.closeAfter = 0;
    return out;
  }
  TermSession& s = sessions[link];
  const Bytes d(p + kHeaderSize, p + n);
  Request q{s, h, d};

  TermResp r;
  if (const auto instead = faults.before(h.command)) {
    r.code = *instead;
  } else {
    r = dispatch(q);
    faults.after(h.command, r);
  }
  if (r.silent || faults.dropReply(h.command)) return out;
  Bytes reply = buildPacket(r.code, r.field ? *r.field : s.id, h.replyId, r.data);
  if (faults.staleReply(h.replyId)) {
    Bytes stale = s.lastReply.empty() ? buildPacket(kAckOk, s.id, 0, nullptr, 0) : s.lastReply;
    setReplyId(stale, static_cast<uint16_t>(h.replyId - 2));
    out.packets.push_back(stale);
  }
  out.packets.push_back(reply);
  s.lastReply = reply;
  if (r.closeAfterStream >= 0)
    out.closeAfter = static_cast<int>(out.packets.size()) + r.closeAfterStream;
  for (auto& b : r.stream) out.packets.push_back(std::move(b));
  out.delayMs = faults.delayMs;
  if (out.closeAfter >= 0 && out.closeAfter < static_cast<int>(out.packets.size()))
    out.packets.resize(static_cast<size_t>(out.closeAfter));
  if (recording)
    for (const auto& b : out.packets) record(sent, kind, link, b.isSlice() ? b.whole() : b.bytes);
  return out;
}

// --- Session commands ---

void addSessionCommands(CommandTable& t) {
  using Impl = TerminalSim::Impl;
  t.add(
      kCmdConnect,
      [](Impl& m, Request& q) {
        const uint16_t prevId = q.s.id;
        q.s = TermSession();
        q.s.open = true;
        q.s.authed = !m.device.commKey;
        q.s.id = m.nextSessionId++;
        if (q.s.id == 0 || q.s.id == prevId) q.s.id = m.nextSessionId++;
        return replyCode(q.s.authed ? kAckOk : kAckUnauth);
      },
      true);
  t.add(
      kCmdAuth,
      [](Impl& m, Request& q) {
        if (!q.s.open) return replyCode(kAckUnauth);
        const bool ok =
            !m.device.commKey || commKeyMatches(*m.device.commKey, q.s.id, q.d.data(), q.d.size());
        if (!ok) return replyCode(kAckUnauth);
        q.s.authed = true;
        return replyCode(kAckOk);
      },
      true);
  t.add(
      kCmdExit,
      [](Impl&, Request& q) {
        q.s.open = q.s.authed = q.s.registered = false;
        q.s.events.clear();
        return replyCode(kAckOk);
      },
      true);
  t.add(kCmdRegEvent, [](Impl& m, Request& q) {
    uint32_t mask = 0;
    for (size_t i = 0; i < q.d.size() && i < 4; ++i)
      mask |= static_cast<uint32_t>(q.d[i]) << (8 * i);
    q.s.eventMask = mask;
    q.s.registered = mask != 0;
    if (q.s.registered)
      while (!m.pendingEvents.empty()) {
        q.s.events.push_back(std::move(m.pendingEvents.front()));
        m.pendingEvents.pop_front();
      }
    return replyCode(kAckOk);
  });
}

// --- Events ---

void TerminalSim::Impl::queueEvent(uint16_t code, const Bytes& data) {
  bool any = false;
  for (auto& kv : sessions) {
    TermSession& s = kv.second;
    if (!s.open || !s.registered) continue;
    any = true;
    if (s.eventMask & code) s.events.emplace_back(code, data);
  }
  if (!any) {
    pendingEvents.emplace_back(code, data);
    while (pendingEvents.size() > 1000) pendingEvents.pop_front();
  }
}

// Event packets: command 500, the event code in the session-id field and
// the terminal's own event counter (never 0) as reply id.
std::vector<Bytes> TerminalSim::Impl::takeEvents(int link, TerminalLink kind) {
  std::vector<Bytes> out;
  auto it = sessions.find(link);
  if (it == sessions.end()) return out;
  TermSession& s = it->second;
  while (!s.events.empty()) {
    if (++s.eventCounter == 0) s.eventCounter = 1;
    Bytes b =
        buildPacket(kCmdRegEvent, s.events.front().first, s.eventCounter, s.events.front().second);
    s.events.pop_front();
    record(sent, kind, link, b);
    out.push_back(std::move(b));
  }
  return out;
}

void TerminalSim::Impl::dropLink(int link) {
  sessions.erase(link);
}

}  // namespace ovx::sim
