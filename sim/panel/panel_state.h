// Internal state of the panel simulator, shared by its source files.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "panel_codec.h"
#include "panel_sim.h"
#include "panel_tables.h"

namespace ovx::sim {

class PanelNet;

// Command codes the panel knows.
enum : uint8_t {
  kCmdConnect = 1,
  kCmdDisconnect = 2,
  kCmdSetParam = 3,
  kCmdGetParam = 4,
  kCmdControl = 5,
  kCmdTableStruct = 6,
  kCmdSetData = 7,
  kCmdGetData = 8,
  kCmdDeleteData = 9,
  kCmdCountData = 10,
  kCmdRealtimeLog = 11,
  kCmdPrepare = 13,
  kCmdReadChunk = 14,
  kCmdFree = 15,
  kCmdPrepareBreak = 16,
  kCmdDataChunk = 17,
  kCmdBroadcast = 20,
  kCmdModifyIp = 21,
  kCmdSetFile = 22,
  kCmdGetFile = 23,
  kCmdGetDataOk = 25,
  kCmdGetDataError = 26,
  kCmdAlarmCancel = 27,
  kCmdAppId = 28,
  kCmdConnectEx = 118,
  kCmdHash = 119,
  kAckOk = 200,
  kAckError = 201,
  kAckUnauth = 205,
  kAckUnknown = 209,
};

// Panel error bytes.
constexpr int8_t kErrUnauth = -8;
constexpr int8_t kErrProcess = -12;
constexpr int8_t kErrUnknownCmd = -13;
constexpr int8_t kErrComKey = -14;
constexpr int8_t kErrNoFile = -17;
constexpr int8_t kErrNoSpace = -18;
constexpr int8_t kErrUnknown = -99;

constexpr size_t kMaxTransfer = 16u * 1024 * 1024 + 4096;

// One client's link: a TCP connection or a UDP peer.
struct LinkState {
  PanelLink link = PanelLink::Tcp;
  int peer = 0;
  bool connected = false;
  bool sessionMode = false;
  uint16_t sessionId = 0;
  // Last exchange, to answer a retried request with the same reply.
  bool haveLast = false;
  uint16_t lastCounter = 0;
  uint8_t lastCommand = 0;
  Bytes lastData;
  Bytes lastReply;
  // Upload in progress.
  bool uploading = false;
  Bytes upload;
  size_t uploadReceived = 0;
  int uploadCommand = -1;
  // Download in progress.
  bool downloading = false;
  Bytes download;
  size_t chunkLength = 0;
  int chunkRequests = 0;
};

struct Reply {
  uint8_t command = kAckOk;
  Bytes data;
  bool close = false;  // close the link instead of answering
};

// A request as the panel reads it off a frame.
struct Request {
  uint8_t command = 0;
  bool header = false;
  uint16_t sessionId = 0;
  uint16_t counter = 0;
  Bytes data;  // after the session header
};

// What a received frame leads to on the link.
struct Outgoing {
  bool send = false;
  Bytes stale;  // an earlier reply sent first (stale-reply fault)
  Bytes frame;
  bool close = false;
  int delayMs = 0;
};

struct DoorInternal {
  bool normallyOpen = false;
  std::chrono::steady_clock::time_point openUntil{};
  uint32_t lastOpenSeconds = 0;
};

struct PanelSim::Impl {
  mutable std::mutex mu;
  mutable std::condition_variable framesCv;

  // Data.
  Schema schema;
  std::string tableText;
  std::map<uint8_t, std::vector<Row>> rows;
  std::map<uint8_t, uint64_t> ackedSeq;
  std::map<uint8_t, uint64_t> pendingSeq;
  uint64_t seq = 0;
  std::vector<std::pair<std::string, std::string>> params;
  std::map<std::string, Bytes> files;
  std::deque<RealtimeEvent> events;
  std::map<int, DoorInternal> doors;
  std::vector<ControlRecord> controls;
  std::string appId;
  std::string searchText;
  uint32_t clock = 0;

  // Behaviour.
  bool sessions = true;
  bool hash = true;
  // Largest inline answer and chunk length: a chunk reply (session header,
  // offset, chunk length - 4 data bytes) must fit the frame buffer a client
  // keeps for its link, about 5 KiB on TCP and 2 KiB on UDP.
  size_t tcpLimit = 4096;
  size_t udpLimit = 1024;
  size_t compressThreshold = 4096;
  uint32_t sessionSeed = 0x2F1D;

  // Fault knobs.
  int dropCount = 0;
  std::map<uint8_t, int> dropByCommand;  // request command -> replies to drop
  int delayMs = 0;
  int delayOnceMs = 0;  // the next reply only, then back to delayMs
  int corruptCount = 0;
  int wrongOffsetCount = 0;
  int refuseCount = 0;
  int8_t refuseCode = kErrProcess;
  int wrongHashCount = 0;
  int closeAfterChunks = -1;
  int closeOnRequestCount = 0;
  int staleCount = 0;
  bool unknownAck = false;
  bool forcedSession = false;
  uint16_t forcedId = 0, forcedCounter = 0;
  std::map<uint8_t, std::deque<Reply>> overrides;
  int searchRepeats = 1;
  std::set<uint8_t> disabled;

  // Recording.
  bool recording = true;
  std::vector<PanelFrame> received;
  std::vector<PanelFrame> sent;

  // Network (panel_net.cpp).
  std::unique_ptr<PanelNet> net;

  Impl();
  ~Impl();

  // All below are called with `mu` held.
  const std::string* findParam(const std::string& name) const;
  void putParam(const std::string& name, const std::string& value);
  std::string password() const;
  int lockCount() const;
  uint32_t now() const { return clock ? clock : deviceTimeNow(); }
  void addEvent(RealtimeEvent e);
  std::string describe() const;

  // Handles one received frame of a client link.
  Outgoing onFrame(LinkState& ls, const ParsedFrame& f);
  // Handles one datagram on the search port; false when nothing is sent.
  // `repeats` tells how many times the reply goes out.
  bool onSearch(const ParsedFrame& f, Bytes* replyFrame, int* repeats);
  // Records a search-port reply once its `copies` datagrams have been sent.
  void recordSearchReply(const Bytes& replyFrame, int copies);

  bool replyFrame(LinkState& ls, const Request& q, Bytes* frame);
  void applyFaults(Outgoing* out, Bytes frame, const Bytes& previous);
  Reply handle(LinkState& ls, uint8_t command, const Bytes& data);
  Reply connect(LinkState& ls, uint8_t command, const Bytes& data);
  Reply answer(LinkState& ls, Bytes data);
  Reply unknown() const;
  Reply checkPassword(const Bytes& data) const;
  Reply setParams(const Bytes& data);
  Reply getParams(const Bytes& data) const;
  Reply control(const Bytes& data);
  Reply getData(LinkState& ls, const Bytes& data);
  Reply setData(const Bytes& data);
  Reply deleteData(const Bytes& data);
  Reply countData(const Bytes& data);
  Reply ackData(uint8_t command, const Bytes& data);
  Reply prepareUpload(LinkState& ls, const Bytes& data);
  Reply uploadChunk(LinkState& ls, const Bytes& data);
  Reply readChunk(LinkState& ls, const Bytes& data);
  Reply hashUpload(LinkState& ls, const Bytes& data);
  Reply freeTransfer(LinkState& ls);
  Reply getFile(LinkState& ls, const Bytes& data);
  Reply setFile(const Bytes& data);
  Reply realtimeLog(LinkState& ls);
  Reply modifyIp(const Bytes& data);
  bool chunkFault(LinkState& ls, Reply* out);
  void record(std::vector<PanelFrame>& list, PanelLink link, int peer, const ParsedFrame& f, bool header);
};

Reply errorReply(int8_t code);
Bytes encodeEvents(int kind, const std::vector<RealtimeEvent>& events);

}  // namespace ovx::sim
