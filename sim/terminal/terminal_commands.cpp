// Request handling: faults around every answer, the session commands and
// the dispatch to the command groups.
#include "terminal_state.h"

namespace ovx::sim {

using namespace term;

namespace {

constexpr size_t kMaxRecords = 20000;

// Bit i moves to bit 31 - i, so 1 becomes 0x80000000.
uint32_t reverseBits(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
  return r;
}

// Codes that a configured repeat answer may replace; errors and refusals go out unchanged.
bool okish(uint16_t code) {
  return code == kAckOk || code == kAckData || code == kCmdPrepareData || code == kCmdData;
}

}  // namespace

// Damaged packets are kept too: under 8 bytes the header fields stay at their defaults and
// checksumOk is false, but the raw bytes are stored.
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

// The key holds, from the tick byte T, S2^M1^T, S3^M2^T, T, S1^M3^T where
// S = the key's bits reversed + the session id. S0 is not carried.
bool TerminalSim::Impl::authOk(uint16_t sessionId, const Bytes& key) const {
  if (!commKey) return true;
  if (key.size() < 4) return false;
  // With key 1 and session id 5, s is 0x80000005: s3 is 0x80, s1 and s2 are 0. The sum wraps
  // modulo 2^32.
  const uint32_t s = reverseBits(*commKey) + sessionId;
  const uint8_t t = key[2];
  const uint8_t s1 = static_cast<uint8_t>(s >> 8), s2 = static_cast<uint8_t>(s >> 16),
                s3 = static_cast<uint8_t>(s >> 24);
  return key[0] == static_cast<uint8_t>(s2 ^ OVX_TERMINAL_KEY_MASK1 ^ t) &&
         key[1] == static_cast<uint8_t>(s3 ^ OVX_TERMINAL_KEY_MASK2 ^ t) &&
         key[3] == static_cast<uint8_t>(s1 ^ OVX_TERMINAL_KEY_MASK3 ^ t);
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
  if (closeOnRequestCount > 0 && kind == TerminalLink::Tcp) {
    --closeOnRequestCount;
    out.closeAfter = 0;
    return out;
  }
  TermSession& s = sessions[link];
  const Bytes d(p + kHeaderSize, p + n);

  TermResp r;
  const uint16_t cmd = h.command;
  auto retry = retryCount.find(cmd);
  if (unknown.count(cmd)) {
    r.code = kAckUnknown;
  } else if (retry != retryCount.end() && retry->second > 0) {
    --retry->second;
    r.code = kAckRetry;  // busy: nothing done
  } else {
    r = dispatch(s, h, d);
    auto rep = repeatCount.find(cmd);
    if (rep != repeatCount.end() && rep->second > 0 && !r.silent && okish(r.code)) {
      // Done, and answered as a repeated request: no data with it.
      --rep->second;
      r.code = kAckRepeat;
      r.data.clear();
      r.stream.clear();
      r.closeAfterStream = -1;
    }
  }
  if (r.silent) return out;
  if (dropCount > 0 && (dropCommand < 0 || dropCommand == cmd)) {
    --dropCount;
    return out;
  }
  Bytes reply = buildPacket(r.code, r.field ? *r.field : s.id, h.replyId, r.data);
  if (staleCount > 0 && h.replyId >= 2) {
    --staleCount;
    Bytes stale = s.lastReply.empty() ? buildPacket(kAckOk, s.id, 0, nullptr, 0) : s.lastReply;
    setReplyId(stale, static_cast<uint16_t>(h.replyId - 2));
    out.packets.push_back(stale);
  }
  out.packets.push_back(reply);
  s.lastReply = reply;
  if (r.closeAfterStream >= 0)
    out.closeAfter = static_cast<int>(out.packets.size()) + r.closeAfterStream;
  for (auto& b : r.stream) out.packets.push_back(std::move(b));
  out.delayMs = delayMs;
  if (out.closeAfter >= 0 && out.closeAfter < static_cast<int>(out.packets.size()))
    out.packets.resize(static_cast<size_t>(out.closeAfter));
  if (recording)
    for (const auto& b : out.packets) record(sent, kind, link, b.isSlice() ? b.whole() : b.bytes);
  return out;
}

TermResp TerminalSim::Impl::session(TermSession& s, const Header& h, const Bytes& d) {
  TermResp r;
  switch (h.command) {
    case kCmdConnect: {
      // The old session is wiped, events and registration included. Its id is remembered so that
      // the counter steps on if it yields that id or 0.
      const uint16_t prevId = s.id;
      s = TermSession();
      s.open = true;
      s.authed = !commKey;
      s.id = nextSessionId++;
      if (s.id == 0 || s.id == prevId) s.id = nextSessionId++;
      r.code = s.authed ? kAckOk : kAckUnauth;
      return r;
    }
    case kCmdAuth:
      if (!s.open) {
        r.code = kAckUnauth;
      } else if (authOk(s.id, d)) {
        s.authed = true;
        r.code = kAckOk;
      } else {
        r.code = kAckUnauth;
      }
      return r;
    case kCmdExit:
      // The id is left in place, so the answer to the exit still carries it.
      s.open = s.authed = s.registered = false;
      s.events.clear();
      r.code = kAckOk;
      return r;
    default:
      break;
  }
  r.code = kAckUnknown;
  return r;
}

TermResp TerminalSim::Impl::dispatch(TermSession& s, const Header& h, const Bytes& d) {
  const uint16_t cmd = h.command;
  if (cmd == kCmdConnect || cmd == kCmdAuth || cmd == kCmdExit) {
    // Connect is exempt, as it is the request that assigns the id. On a closed session the id is
    // not compared either, and an exit there is still acknowledged.
    if (cmd != kCmdConnect && s.open && h.sessionId != s.id) {
      TermResp r;
      r.code = kAckUnauth;
      return r;
    }
    return session(s, h, d);
  }
  // Everything else needs an open, authenticated session of that id.
  if (!s.open || !s.authed || h.sessionId != s.id) {
    TermResp r;
    r.code = kAckUnauth;
    return r;
  }
  if (cmd == kCmdRegEvent) {
    TermResp r;
    uint32_t mask = 0;
    // Missing bytes count as zero: data 01 00 gives mask 1, and empty data gives 0, which ends the
    // registration.
    for (size_t i = 0; i < d.size() && i < 4; ++i) mask |= static_cast<uint32_t>(d[i]) << (8 * i);
    s.eventMask = mask;
    s.registered = mask != 0;
    if (s.registered)
      while (!pendingEvents.empty()) {
        s.events.push_back(std::move(pendingEvents.front()));
        pendingEvents.pop_front();
      }
    return r;
  }
  bool known = false;
  // The groups are tried in this order and the first to set known answers, so a command number
  // taken by two of them reaches only the earlier one.
  TermResp r = bulk(s, h, d, &known);
  if (known) return r;
  r = templateCommand(s, h, d, &known);
  if (known) return r;
  r = userCommand(s, h, d, &known);
  if (known) return r;
  r = device(s, h, d, &known);
  if (known) return r;
  r = tableCommand(h, d, &known);
  if (known) return r;
  r = TermResp();
  r.code = kAckUnknown;
  return r;
}

void TerminalSim::Impl::queueEvent(uint16_t code, const Bytes& data) {
  bool any = false;
  for (auto& kv : sessions) {
    TermSession& s = kv.second;
    if (!s.open || !s.registered) continue;
    // Set before the mask test: a registered session that did not ask for this code still keeps
    // the event out of pendingEvents.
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
  // Polling a link without a session must not create one, hence find() and not [].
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

// Undelivered events go with the session; a later request under the same link number starts a new
// one.
void TerminalSim::Impl::dropLink(int link) {
  sessions.erase(link);
}

}  // namespace ovx::sim
