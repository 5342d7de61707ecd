// Inside of the terminal simulator: its data, sessions, fault counters and
// records, guarded by one lock. The network layer (terminal_net.cpp) hands
// each received packet to handle() and sends what it returns.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "terminal_codec.h"
#include "terminal_sim.h"

namespace ovx::sim {

class TerminalNet;

// A data set shared between the terminal's store, the sessions and the
// packets on their way out: never changed once made, so blocks are sent
// straight from it.
using SharedBytes = std::shared_ptr<const term::Bytes>;

// One packet to send: whole in `bytes`, or (a data block) the 8 header bytes
// followed by `length` bytes of `source` at `offset`.
struct TermPacketOut {
  TermPacketOut() = default;
  TermPacketOut(term::Bytes b) : bytes(std::move(b)) {}  // NOLINT: packets convert
  term::Bytes bytes;
  SharedBytes source;
  size_t offset = 0, length = 0;
  uint8_t header[term::kHeaderSize] = {};

  bool isSlice() const { return source != nullptr; }
  size_t size() const { return isSlice() ? term::kHeaderSize + length : bytes.size(); }
  term::Bytes whole() const;  // the packet's bytes, copied together
};

// Packets to send for one request, in order.
struct TermOut {
  std::vector<TermPacketOut> packets;
  int closeAfter = -1;  // close the link after this many packets (-1: keep it)
  int delayMs = 0;      // before the first packet
};

// One client's session: a TCP connection, or a UDP peer address.
struct TermSession {
  bool open = false;
  bool authed = false;
  uint16_t id = 0;
  bool registered = false;
  uint32_t eventMask = 0;
  uint16_t eventCounter = 0;
  std::deque<std::pair<uint16_t, term::Bytes>> events;
  // Upload (CMD_PREPARE_DATA request, CMD_DATA blocks).
  bool uploading = false;
  uint32_t uploadExpected = 0;
  term::Bytes upload;
  bool haveLastBlock = false;
  uint16_t lastBlockReplyId = 0;
  size_t lastBlockOffset = 0;
  // Buffered copy (CMD_QUERY_DATA) and large-set read (2017-2019).
  bool queryReady = false;
  SharedBytes query;
  bool largeReady = false;
  SharedBytes large;
  term::Bytes lastReply;
};

// What a command handler answers.
struct TermResp {
  bool silent = false;  // no answer at all
  uint16_t code = term::kAckOk;
  std::optional<uint16_t> field;  // session-id field; the session id when empty
  term::Bytes data;
  std::vector<TermPacketOut> stream;  // packets after the reply (data blocks ...)
  int closeAfterStream = -1;        // close after this many stream packets
};

struct TerminalSim::Impl {
  mutable std::mutex mu;
  mutable std::condition_variable framesCv;

  // --- Data ---
  std::map<std::string, std::string> options;
  std::string firmware = "Ver 6.60 Apr 28 2015";
  int pinWidth = 9;
  std::optional<uint32_t> commKey;
  UserForm userForm = UserForm::Short28;
  AttLogForm attLogForm = AttLogForm::Compact;
  OpLogForm opLogForm = OpLogForm::Short16;
  std::map<uint16_t, TerminalUser> users;
  std::vector<TerminalTemplate> templates;
  std::vector<TerminalFace> faces;
  std::vector<TerminalAttLog> attLogs;
  std::vector<TerminalOpLog> opLogs;
  std::map<std::string, SharedBytes> files;
  term::Bytes lastUpload;
  uint32_t fixedClock = 0;
  int64_t clockOffset = 0;  // seconds added to the host clock after a set-time
  std::string searchText;
  bool enabled = true;
  int unlocks = 0;
  // Small keyed tables: (command group, key bytes) -> record bytes.
  std::map<std::pair<int, term::Bytes>, term::Bytes> tables;
  std::map<uint32_t, uint32_t> workCodes;            // id -> code
  std::map<std::string, std::string> textWorkCodes;  // code text -> name
  std::set<uint32_t> userMessages;                   // PIN << 16 | message id
  term::Bytes unlockGroups;

  // --- Behaviour ---
  size_t blockSize = 1024;
  size_t compressThreshold = 1024;
  bool buffered = true;
  bool largeTemplates = true;

  // --- Faults ---
  int dropCount = 0;
  int dropCommand = -1;
  int delayMs = 0;
  int staleCount = 0;
  std::map<uint16_t, int> retryCount, repeatCount;
  std::set<uint16_t> unknown;
  int outOfOrder = 0;
  int damageIndex = 0, damageCount = 0;
  int skipIndex = 0, skipCount = 0;
  int wrongHashCount = 0;
  int disconnectAfter = -1;
  int closeOnRequestCount = 0;

  // --- Prepared bulk data (terminal_bulk.cpp) ---
  // Buffered copies made for CMD_QUERY_DATA, by the data set they came from:
  // an unchanged set is not compressed or hashed again.
  struct PreparedCopy {
    SharedBytes source;
    size_t threshold = 0;
    SharedBytes copy;
    bool compressed = false;
    uint32_t hash = 0;
  };
  std::deque<PreparedCopy> preparedCopies;
  // The data sums of the blocks of a range of a data set, by range and block
  // size: a block's checksum is then its header's sum added to it.
  struct BlockSums {
    SharedBytes source;
    size_t offset = 0, length = 0, blockSize = 0;
    std::vector<uint32_t> sums;
  };
  std::deque<BlockSums> blockSums;

  // --- Sessions and events ---
  std::map<int, TermSession> sessions;  // by link number
  uint16_t nextSessionId = 0x3A21;
  std::deque<std::pair<uint16_t, term::Bytes>> pendingEvents;

  // --- Records ---
  bool recording = true;
  std::deque<TerminalPacket> received, sent;

  std::unique_ptr<TerminalNet> net;

  // terminal_commands.cpp
  TermOut handle(int link, TerminalLink kind, const uint8_t* p, size_t n);
  std::vector<term::Bytes> takeEvents(int link, TerminalLink kind);
  void dropLink(int link);
  void queueEvent(uint16_t code, const term::Bytes& data);
  void record(std::deque<TerminalPacket>& to, TerminalLink kind, int link,
              const term::Bytes& bytes);
  TermResp dispatch(TermSession& s, const term::Header& h, const term::Bytes& d);
  TermResp session(TermSession& s, const term::Header& h, const term::Bytes& d);
  TermResp device(TermSession& s, const term::Header& h, const term::Bytes& d, bool* known);
  TermResp userCommand(TermSession& s, const term::Header& h, const term::Bytes& d, bool* known);
  TermResp tableCommand(const term::Header& h, const term::Bytes& d, bool* known);
  uint32_t now() const;
  bool tft() const;                               // "~Platform" names a TFT terminal
  uint16_t pinOfId(const std::string& id) const;  // 0 when unknown
  bool authOk(uint16_t sessionId, const term::Bytes& key) const;

  // terminal_bulk.cpp
  SharedBytes dataSet(uint16_t cmd, const uint8_t* param, size_t len, bool padded) const;
  bool recordSet(uint16_t cmd, const uint8_t* param, size_t len, bool padded,
                 term::Bytes* out) const;
  TermResp bulk(TermSession& s, const term::Header& h, const term::Bytes& d, bool* known);
  TermResp blockStream(uint16_t replyId, uint16_t sessionId, const SharedBytes& data,
                       size_t offset, size_t length, const term::Bytes& prepare);
  const std::vector<uint32_t>& sumsOf(const SharedBytes& data, size_t offset, size_t length,
                                      size_t blockSize);
  const PreparedCopy& preparedCopy(const SharedBytes& full);
  TermResp templateCommand(TermSession& s, const term::Header& h, const term::Bytes& d,
                           bool* known);
  uint32_t hashOut(const term::Bytes& b);
  uint32_t faultHash(uint32_t h);

  // terminal_records.cpp
  term::Bytes userTable() const;
  term::Bytes attLogRecords(uint32_t from, uint32_t count) const;
  term::Bytes opLogRecords() const;
  term::Bytes rangedOpLogRecords(uint32_t start, uint32_t end) const;
  term::Bytes templateRecords(int pin) const;  // -1 = all
  term::Bytes freeSizes() const;
  bool storeUser(const term::Bytes& d);

  // terminal_batch.cpp
  bool applyBatch(const term::Bytes& image);  // false (and nothing changed) for a bad image
  std::string userIdOf(uint16_t pin) const;

  // terminal_data.cpp
  bool load(const std::string& text, std::string* error);

  // terminal_sim.cpp
  std::string searchAnswerText(uint16_t tcp, uint16_t udp, const std::string& address) const;
};

// Record encoders shared by the data file and the commands.
term::Bytes encodeUser28(const TerminalUser& u);
term::Bytes encodeUser72(const TerminalUser& u);
bool decodeUser(const term::Bytes& d, TerminalUser* u);  // 17, 28 or 72 bytes

}  // namespace ovx::sim
