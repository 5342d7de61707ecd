// The panel side of one exchange: session checks, the command dispatch, and
// the chunked transfers in both directions.
#include <algorithm>
#include <cstring>

#include "panel_state.h"

namespace ovx::sim {

Reply errorReply(int8_t code) {
  Reply r;
  r.command = kAckError;
  r.data.push_back(static_cast<uint8_t>(code));
  return r;
}

namespace {

Reply ok(Bytes data = {}) {
  Reply r;
  r.data = std::move(data);
  return r;
}

Reply withCode(uint8_t command, int8_t code) {
  Reply r;
  r.command = command;
  r.data.push_back(static_cast<uint8_t>(code));
  return r;
}

bool knownCommand(uint8_t c) {
  switch (c) {
    case kCmdConnect: case kCmdDisconnect: case kCmdSetParam: case kCmdGetParam: case kCmdControl:
    case kCmdTableStruct: case kCmdSetData: case kCmdGetData: case kCmdDeleteData: case kCmdCountData:
    case kCmdRealtimeLog: case kCmdPrepare: case kCmdReadChunk: case kCmdFree: case kCmdPrepareBreak:
    case kCmdDataChunk: case kCmdSetFile: case kCmdGetFile: case kCmdGetDataOk: case kCmdGetDataError:
    case kCmdAlarmCancel: case kCmdAppId: case kCmdConnectEx: case kCmdHash:
      return true;
    default:
      return false;
  }
}

}  // namespace

void PanelSim::Impl::record(std::vector<PanelFrame>& list, PanelLink link, int peer, const ParsedFrame& f,
                            bool header) {
  if (!recording) return;
  PanelFrame r;
  r.link = link;
  r.peer = peer;
  r.command = f.command;
  r.crcOk = f.crcOk;
  r.bytes = f.bytes;
  r.at = std::chrono::steady_clock::now();
  r.hasSessionHeader = header && f.payload.size() >= 4;
  if (r.hasSessionHeader) {
    r.sessionId = getU16(f.payload.data());
    r.counter = getU16(f.payload.data() + 2);
    r.data.assign(f.payload.begin() + 4, f.payload.end());
  } else {
    r.data = f.payload;
  }
  list.push_back(std::move(r));
  // Bounded, so that a long-running simulator does not grow without end.
  if (list.size() > 20000) list.erase(list.begin(), list.begin() + 10000);
}

Outgoing PanelSim::Impl::onFrame(LinkState& ls, const ParsedFrame& f) {
  Outgoing out;
  const bool sessionCapable = sessions && !disabled.count(kCmdConnectEx);
  // A frame carries a session header once the link runs in session mode,
  // and a session connect always does on a panel that knows sessions.
  const bool header = ls.sessionMode || (sessionCapable && f.command == kCmdConnectEx);
  record(received, ls.link, ls.peer, f, header);
  framesCv.notify_all();
  // A damaged frame is dropped: nothing in it can be trusted, and the
  // client's retry brings it again.
  if (!f.crcOk || (header && f.payload.size() < 4)) return out;
  if (closeOnRequestCount > 0 && ls.link == PanelLink::Tcp) {
    --closeOnRequestCount;
    out.close = true;
    return out;
  }

  Request q;
  q.command = f.command;
  q.header = header;
  q.data = f.payload;
  if (header) {
    q.sessionId = getU16(q.data.data());
    q.counter = getU16(q.data.data() + 2);
    q.data.erase(q.data.begin(), q.data.begin() + 4);
  }
  const Bytes previous = ls.lastReply;
  Bytes frame;
  const bool repeat = header && ls.haveLast && q.counter == ls.lastCounter && q.command == ls.lastCommand &&
                      q.data == ls.lastData && q.sessionId == ls.sessionId;
  if (repeat) {
    // A retry of the last exchange (its reply was lost): answer it again
    // without running the command twice.
    frame = ls.lastReply;
  } else if (!replyFrame(ls, q, &frame)) {
    out.close = true;
    return out;
  }
  ParsedFrame sentFrame;
  if (parseDatagram(frame.data(), frame.size(), &sentFrame)) record(sent, ls.link, ls.peer, sentFrame, header);
  auto drop = dropByCommand.find(q.command);
  if (drop != dropByCommand.end() && drop->second > 0) {
    --drop->second;
    return out;
  }
  applyFaults(&out, std::move(frame), previous);
  return out;
}

// Runs the request and builds its reply frame; false when the link is to be
// closed instead.
bool PanelSim::Impl::replyFrame(LinkState& ls, const Request& q, Bytes* frame) {
  Reply r;
  auto canned = overrides.find(q.command);
  if (canned != overrides.end() && !canned->second.empty()) {
    r = std::move(canned->second.front());
    canned->second.pop_front();
    if (r.command == kAckOk) r = answer(ls, std::move(r.data));
  } else if (q.header && q.command != kCmdConnectEx && q.sessionId != ls.sessionId) {
    r = withCode(kAckUnauth, kErrUnauth);
  } else {
    r = handle(ls, q.command, q.data);
  }
  if (r.close) return false;
  Bytes payload;
  if (q.header) {
    uint16_t sid = q.sessionId, counter = q.counter;
    if (r.command == kAckOk && q.command == kCmdConnectEx) {
      sid = ls.sessionId;
      if (forcedSession) {
        forcedSession = false;
        sid = ls.sessionId = forcedId;
        counter = forcedCounter;
      }
    }
    putU16(payload, sid);
    putU16(payload, counter);
  }
  payload.insert(payload.end(), r.data.begin(), r.data.end());
  *frame = buildFrame(r.command, payload);
  ls.haveLast = q.header && q.command != kCmdDisconnect;
  ls.lastCounter = q.counter;
  ls.lastCommand = q.command;
  ls.lastData = q.data;
  ls.lastReply = *frame;
  if (q.command == kCmdDisconnect) ls.sessionMode = false;
  return true;
}

void PanelSim::Impl::applyFaults(Outgoing* out, Bytes frame, const Bytes& previous) {
  if (dropCount > 0) {
    --dropCount;
    return;
  }
  if (corruptCount > 0) {
    --corruptCount;
    frame[frame.size() - 3] ^= 0x5A;
  }
  if (staleCount > 0 && !previous.empty()) {
    --staleCount;
    out->stale = previous;
  }
  out->send = true;
  out->frame = std::move(frame);
  out->delayMs = delayOnceMs > 0 ? delayOnceMs : delayMs;
  delayOnceMs = 0;
}

// A panel answers a command it does not know with the error byte -13 (as a
// panel without sessions answers the session connect); the knob makes it use
// the dedicated "unknown" reply instead.
Reply PanelSim::Impl::unknown() const {
  return unknownAck ? withCode(kAckUnknown, kErrUnknown) : errorReply(kErrUnknownCmd);
}

Reply PanelSim::Impl::checkPassword(const Bytes& data) const {
  size_t n = data.size();
  while (n > 0 && data[n - 1] == 0) --n;  // a terminator some clients send along
  const std::string given(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
  const std::string want = password();
  // A panel without a communication password lets every client in.
  if (!want.empty() && given != want) return errorReply(kErrComKey);
  return ok();
}

// A connect checks the password; the session connect also opens a session.
Reply PanelSim::Impl::connect(LinkState& ls, uint8_t command, const Bytes& data) {
  Reply r = checkPassword(data);
  if (r.command != kAckOk) {
    // A refused connect also ends a session the link may have had.
    ls.connected = ls.sessionMode = false;
    return r;
  }
  ls.connected = true;
  ls.sessionMode = command == kCmdConnectEx;
  ls.uploading = ls.downloading = false;
  if (ls.sessionMode) {
    // Never 0, and never a low byte of 0xF3: a client takes that byte in
    // a connect reply for the "unknown command" answer of a panel
    // without sessions.
    do {
      sessionSeed = sessionSeed * 1103515245u + 12345u;
      ls.sessionId = static_cast<uint16_t>(sessionSeed >> 8);
    } while (ls.sessionId == 0 || (ls.sessionId & 0xFF) == 0xF3);
  }
  return r;
}

Reply PanelSim::Impl::handle(LinkState& ls, uint8_t command, const Bytes& data) {
  const bool sessionCapable = sessions && !disabled.count(kCmdConnectEx);
  if (!knownCommand(command) || disabled.count(command)) return unknown();
  if (command == kCmdConnectEx && !sessionCapable) return unknown();
  if (command == kCmdHash && !hash) {
    // No hash command: the panel takes the command byte but checks nothing.
    if (ls.uploading && !data.empty()) ls.uploadCommand = data[0];
    return withCode(kAckUnknown, kErrUnknown);
  }
  if (command == kCmdConnect || command == kCmdConnectEx) return connect(ls, command, data);
  // The link stays open after a disconnect (the client closes it); further
  // requests on it are refused until a new connect.
  if (command == kCmdDisconnect) {
    ls.connected = false;
    ls.uploading = ls.downloading = false;
    return ok();
  }
  // Before a connect only the connects and the disconnect are served.
  if (!ls.connected) return withCode(kAckUnauth, kErrUnauth);

  switch (command) {
    case kCmdSetParam: return setParams(data);
    case kCmdGetParam: return getParams(data);
    case kCmdControl: return control(data);
    case kCmdTableStruct: return answer(ls, Bytes(tableText.begin(), tableText.end()));
    case kCmdSetData: return setData(data);
    case kCmdGetData: return getData(ls, data);
    case kCmdDeleteData: return deleteData(data);
    case kCmdCountData: return countData(data);
    case kCmdRealtimeLog: return realtimeLog(ls);
    case kCmdPrepare: return prepareUpload(ls, data);
    case kCmdPrepareBreak:
      ls.uploading = false;
      return ok();
    case kCmdDataChunk: return uploadChunk(ls, data);
    case kCmdReadChunk: return readChunk(ls, data);
    case kCmdHash: return hashUpload(ls, data);
    case kCmdFree: return freeTransfer(ls);
    case kCmdSetFile: return setFile(data);
    case kCmdGetFile: return getFile(ls, data);
    case kCmdGetDataOk:
    case kCmdGetDataError: return ackData(command, data);
    case kCmdAlarmCancel: return ok();
    case kCmdAppId: {
      size_t n = data.size();
      while (n > 0 && data[n - 1] == 0) --n;
      if (n == 0 || n > 64) return errorReply(kErrPara);
      appId.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
      return ok();
    }
    default: return unknown();
  }
}

// An answer that fits one frame goes inline; a larger one is announced and
// then fetched in chunks, LZO1X-compressed when large enough and smaller so.
Reply PanelSim::Impl::answer(LinkState& ls, Bytes data) {
  const size_t limit = ls.link == PanelLink::Udp ? udpLimit : tcpLimit;
  if (data.size() <= limit) return ok(std::move(data));
  const uint32_t crc = panelCrc32(data.data(), data.size());
  const uint32_t plainLen = static_cast<uint32_t>(data.size());
  bool compressed = false;
  if (data.size() >= compressThreshold) {
    Bytes packed = lzoCompress(data);
    if (!packed.empty() && packed.size() < data.size()) {
      data = std::move(packed);
      compressed = true;
    }
  }
  ls.downloading = true;
  ls.download = std::move(data);
  ls.chunkLength = limit;
  ls.chunkRequests = 0;
  Reply r;
  r.command = kCmdPrepare;
  r.data.push_back(compressed ? 1 : 0);
  putU32(r.data, static_cast<uint32_t>(ls.download.size()));
  putU32(r.data, plainLen);
  putU32(r.data, crc);
  putU32(r.data, static_cast<uint32_t>(ls.chunkLength));
  return r;
}

// Faults shared by both directions of a chunked transfer.
bool PanelSim::Impl::chunkFault(LinkState& ls, Reply* out) {
  ++ls.chunkRequests;
  if (closeAfterChunks >= 0 && ls.chunkRequests > closeAfterChunks) {
    closeAfterChunks = -1;
    out->close = true;
    return true;
  }
  if (refuseCount > 0) {
    --refuseCount;
    *out = withCode(kAckError, refuseCode);
    return true;
  }
  return false;
}

Reply PanelSim::Impl::prepareUpload(LinkState& ls, const Bytes& data) {
  if (data.size() < 8) return errorReply(kErrApi);
  const uint32_t total = getU32(data.data());
  if (total == 0 || total > kMaxTransfer) return errorReply(kErrNoSpace);
  ls.uploading = true;
  ls.upload.assign(total, 0);
  ls.uploadReceived = 0;
  ls.uploadCommand = -1;
  ls.chunkRequests = 0;
  return ok();
}

// Chunks arrive in order; a chunk may be sent again, but none may leave a gap.
Reply PanelSim::Impl::uploadChunk(LinkState& ls, const Bytes& data) {
  Reply fault;
  if (chunkFault(ls, &fault)) return fault;
  if (!ls.uploading) return errorReply(kErrProcess);
  if (data.size() < 4) return errorReply(kErrApi);
  const size_t offset = getU32(data.data());
  const size_t n = data.size() - 4;
  if (offset > ls.uploadReceived || offset > ls.upload.size() || n > ls.upload.size() - offset)
    return errorReply(kErrPara);
  std::copy(data.begin() + 4, data.end(), ls.upload.begin() + static_cast<std::ptrdiff_t>(offset));
  ls.uploadReceived = std::max(ls.uploadReceived, offset + n);
  return ok();
}

Reply PanelSim::Impl::hashUpload(LinkState& ls, const Bytes& data) {
  if (!ls.uploading) return errorReply(kErrProcess);
  if (data.empty()) return errorReply(kErrApi);
  ls.uploadCommand = data[0];
  uint32_t crc = panelCrc32(ls.upload.data(), ls.uploadReceived);
  if (wrongHashCount > 0) {
    --wrongHashCount;
    crc ^= 0xA5A5A5A5u;
  }
  Bytes out;
  putU32(out, crc);
  return ok(std::move(out));
}

Reply PanelSim::Impl::readChunk(LinkState& ls, const Bytes& data) {
  Reply fault;
  if (chunkFault(ls, &fault)) return fault;
  if (!ls.downloading) return errorReply(kErrProcess);
  if (data.size() < 4) return errorReply(kErrApi);
  const size_t offset = getU32(data.data());
  if (offset > ls.download.size()) return errorReply(kErrPara);
  const size_t n = std::min(ls.chunkLength - 4, ls.download.size() - offset);
  uint32_t echo = static_cast<uint32_t>(offset);
  if (wrongOffsetCount > 0) {
    --wrongOffsetCount;
    echo += 1;
  }
  Bytes out;
  putU32(out, echo);
  out.insert(out.end(), ls.download.begin() + static_cast<std::ptrdiff_t>(offset),
             ls.download.begin() + static_cast<std::ptrdiff_t>(offset + n));
  return ok(std::move(out));
}

// Frees the panel's transfer buffers. After a complete, hashed upload the
// uploaded command runs now, and its reply is this exchange's reply.
Reply PanelSim::Impl::freeTransfer(LinkState& ls) {
  ls.downloading = false;
  ls.download.clear();
  if (!ls.uploading) return ok();
  ls.uploading = false;
  const int command = ls.uploadCommand;
  if (command < 0 || ls.uploadReceived != ls.upload.size()) return ok();
  const Bytes request = std::move(ls.upload);
  ls.upload.clear();
  switch (command) {
    case kCmdPrepare: case kCmdReadChunk: case kCmdFree: case kCmdPrepareBreak: case kCmdDataChunk:
    case kCmdHash: case kCmdConnect: case kCmdConnectEx: case kCmdDisconnect:
      return errorReply(kErrPara);
    default:
      return handle(ls, static_cast<uint8_t>(command), request);
  }
}

}  // namespace ovx::sim
