// Inside of the terminal simulator. Small state classes (device and
// options, users, templates, logs, files, keyed tables, sessions with their
// uploads and transfers), a table from command code to handler over them,
// and the fault knobs that wrap every handler. One lock guards it all; the
// network layer (terminal_net.cpp) hands each received packet to handle()
// and sends what it returns.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "terminal_codec.h"
#include "terminal_control.h"
#include "terminal_sim.h"
#include "terminal_storage.h"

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

// --- Sessions ---

// An upload in progress (CMD_PREPARE_DATA request, CMD_DATA blocks).
struct UploadState {
  bool active = false;
  uint32_t expected = 0;
  term::Bytes data;
  bool haveLastBlock = false;
  uint16_t lastBlockReplyId = 0;
  size_t lastBlockOffset = 0;

  void begin(uint32_t n);
  void clear();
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
  UploadState upload;
  // Buffered copy (CMD_QUERY_DATA) and large-set read (2017-2019).
  SharedBytes query;
  SharedBytes large;
  term::Bytes lastReply;
};

// --- State classes ---

// Options, version, key, clock and the device's own switches.
struct DeviceState {
  std::map<std::string, std::string> options;
  std::string firmware = "Ver 6.60 Apr 28 2015";
  int pinWidth = 9;
  std::optional<uint32_t> commKey;
  uint32_t fixedClock = 0;
  int64_t clockOffset = 0;  // seconds added to the host clock after a set-time
  std::string searchText;
  bool enabled = true;
  int unlocks = 0;
  int8_t door = 0;
  std::optional<uint32_t> lastTimeSet;
  std::map<int, uint32_t> counters;  // storage counters answered in place of the counts
  // Option writes: the record, and those waiting for the refresh command.
  std::deque<OptionWrite> writes;
  bool applyOnRefresh = false;
  std::map<std::string, std::string> pending;

  uint32_t now() const;
  void setNow(uint32_t deviceTime);
  const std::string* find(const std::string& name) const;  // null when absent
  bool tft() const;                                        // "~Platform" names a TFT terminal
  bool hasOs() const;                                      // "~OS" has a value other than "NONE"
  bool algorithm10() const;
};

struct UserStore {
  std::map<uint16_t, TerminalUser> users;
  std::vector<TerminalFace> faces;
  UserForm form = UserForm::Short28;
  std::optional<term::Bytes> rawTable;  // answered in place of table()
  bool tableByCommand9 = true;

  uint16_t pinOfId(const std::string& id) const;  // 0 when unknown
  std::string idOf(uint16_t pin) const;
  bool store(const term::Bytes& record);  // 17, 28 or 72 bytes
  term::Bytes table() const;              // with its length word
};

struct TemplateStore {
  std::vector<TerminalTemplate> templates;

  const TerminalTemplate* find(uint16_t pin, uint8_t finger) const;
  void put(TerminalTemplate t);                // replaces the same PIN and finger
  size_t erase(uint16_t pin, uint8_t finger);  // finger 0xFF: all of the PIN
  term::Bytes records(int pin) const;          // -1 = all, no length word
};

struct LogStore {
  std::vector<TerminalAttLog> attLogs;
  std::vector<TerminalOpLog> opLogs;
  AttLogForm attForm = AttLogForm::Compact;
  OpLogForm opForm = OpLogForm::Short16;

  // terminal_logs_api.cpp: exact attendance bytes answered in place of the
  // records (damaged sets, large prepared sets), the data-set read (120)
  // switch, and the realtime log (command 90).
  SharedBytes rawAtt;
  bool dataSetReads = true;
  std::deque<std::pair<uint16_t, term::Bytes>> realtime;

  term::Bytes attRecords(const UserStore& users, uint32_t from, uint32_t count) const;
  term::Bytes opRecords(const UserStore& users) const;
  term::Bytes rangedOpRecords(uint32_t start, uint32_t end) const;
};

struct FileStore {
  std::map<std::string, SharedBytes> files;
  term::Bytes lastUpload;
};

// Small keyed tables: (command group, key bytes) -> record bytes, work codes,
// message assignments and the unlock combinations.
struct TableStore {
  std::map<std::pair<int, term::Bytes>, term::Bytes> records;
  std::map<uint32_t, uint32_t> workCodes;            // id -> code
  std::map<std::string, std::string> textWorkCodes;  // code text -> name
  std::set<uint32_t> userMessages;                   // PIN << 16 | message id
  term::Bytes unlockGroups;
};

// Buffered copies made for CMD_QUERY_DATA, by the data set they came from
// (an unchanged set is not compressed or hashed again), and the data sums
// of the blocks of a range (a block's checksum is its header's sum added).
struct BulkCache {
  struct PreparedCopy {
    SharedBytes source;
    size_t threshold = 0;
    SharedBytes copy;
    bool compressed = false;
    uint32_t hash = 0;
  };
  struct BlockSums {
    SharedBytes source;
    size_t offset = 0, length = 0, blockSize = 0;
    std::vector<uint32_t> sums;
  };
  std::deque<PreparedCopy> copies;
  std::deque<BlockSums> sums;

  const PreparedCopy& copyOf(const SharedBytes& full, size_t threshold);
  const std::vector<uint32_t>& sumsOf(const SharedBytes& data, size_t offset, size_t length,
                                      size_t blockSize);
};

// What a command handler answers.
struct TermResp {
  bool silent = false;  // no answer at all
  uint16_t code = term::kAckOk;
  std::optional<uint16_t> field;  // session-id field; the session id when empty
  term::Bytes data;
  std::vector<TermPacketOut> stream;  // packets after the reply (data blocks ...)
  int closeAfterStream = -1;          // close after this many stream packets
};

// The fault knobs. They wrap the command table: before a handler (unknown,
// busy, refused), after it (repeat; the hash a reply carries; the blocks of
// a reply streamed as CMD_PREPARE_DATA and CMD_DATA packets) and around the
// reply (drop, stale, delay).
struct Faults {
  int dropCount = 0;
  int dropCommand = -1;
  int delayMs = 0;
  int staleCount = 0;
  std::map<uint16_t, int> retryCount, repeatCount;
  std::map<uint16_t, int> errorCount;
  std::set<uint16_t> unknown;
  int outOfOrder = 0;
  int damageIndex = 0, damageCount = 0;
  int skipIndex = 0, skipCount = 0;
  int wrongHashCount = 0;
  int disconnectAfter = -1;
  int closeOnRequestCount = 0;

  // An answer in place of the handler's, or none: run the handler.
  std::optional<uint16_t> before(uint16_t command);
  void after(uint16_t command, TermResp& r);
  bool dropReply(uint16_t command);
  bool staleReply(uint16_t replyId);

 private:
  void hash(uint16_t command, TermResp& r);
  void blocks(TermResp& r);
};

// --- The command table ---

struct Request {
  TermSession& s;
  const term::Header& h;
  const term::Bytes& d;
  uint16_t command() const { return h.command; }
};

using Handler = std::function<TermResp(TerminalSim::Impl&, Request&)>;
// The data set a read command names (direct and buffered reads), or null.
using DataSetFn =
    std::function<SharedBytes(const TerminalSim::Impl&, const uint8_t* param, size_t len)>;

class CommandTable {
 public:
  // `open`: served outside an authenticated session (connect, key, exit).
  void add(uint16_t command, Handler handler, bool open = false);
  struct Entry {
    Handler handler;
    bool open = false;
  };
  const Entry* find(uint16_t command) const;
  // Data sets of commands outside the record sets (images, photos, mobile).
  void addDataSet(uint16_t command, DataSetFn fn);
  const DataSetFn* findDataSet(uint16_t command) const;

 private:
  std::unordered_map<uint16_t, Entry> entries_;
  std::unordered_map<uint16_t, DataSetFn> dataSets_;
};

// Each command group registers its handlers (one file each).
void addSessionCommands(CommandTable& t);
void addDeviceCommands(CommandTable& t);
void addTableCommands(CommandTable& t);
void addUserCommands(CommandTable& t);
void addTemplateCommands(CommandTable& t);
void addBulkCommands(CommandTable& t);
void addControlCommands(CommandTable& t);  // terminal_control.cpp
void addPhotoCommands(CommandTable& t);    // terminal_photos.cpp
void addStorageCommands(CommandTable& t);  // terminal_storage.cpp
// `h` behind the refusals set with refuseWithReason(), and the direct read
// of a command's data set (terminal_control.cpp).
Handler refusableHandler(uint16_t command, Handler h);
TermResp dataSetReply(TerminalSim::Impl& m, Request& q);
void addTemplateSetCommands(CommandTable& t);  // after the others: replaces 2017 and 88
// Zone sets with the group fallback, checked record writes and deletes of
// the small tables (terminal_schedules.cpp; after addTableCommands).
void addScheduleCommands(CommandTable& t);
// The user-table knobs around the bulk reads (registered after them).
void addUserTableCommands(CommandTable& t);
// The log answers around the bulk reads and the realtime log (registered
// after them).
void addLogCommands(CommandTable& t);
// The inline read of one template (PIN, finger), shared by command 9.
TermResp readSingleTemplate(TerminalSim::Impl& m, Request& q);

// Small answers shared by the handlers.
TermResp replyCode(uint16_t code, int why = -1);  // why >= 0: in the session-id field
TermResp replyText(const std::string& text);      // with its terminating zero

struct TerminalSim::Impl {
  Impl();

  mutable std::mutex mu;
  mutable std::condition_variable framesCv;

  DeviceState device;
  UserStore people;
  TemplateStore prints;
  LogStore logs;
  FileStore files;
  TableStore tables;
  ControlState control;
  StorageState storage;

  // --- Behaviour ---
  size_t blockSize = 1024;
  size_t compressThreshold = 1024;
  bool buffered = true;
  bool largeTemplates = true;

  Faults faults;
  int& delayMs = faults.delayMs;  // read by the network layer

  BulkCache bulkCache;
  CommandTable commands;

  // --- Sessions and events ---
  std::map<int, TermSession> sessions;  // by link number
  uint16_t nextSessionId = 0x3A21;
  std::deque<std::pair<uint16_t, term::Bytes>> pendingEvents;

  // --- Records ---
  bool recording = true;
  std::deque<TerminalPacket> received, sent;

  std::unique_ptr<TerminalNet> net;

  // terminal_dispatch.cpp
  TermOut handle(int link, TerminalLink kind, const uint8_t* p, size_t n);
  TermResp dispatch(Request& q);
  std::vector<term::Bytes> takeEvents(int link, TerminalLink kind);
  void dropLink(int link);
  void queueEvent(uint16_t code, const term::Bytes& data);
  void record(std::deque<TerminalPacket>& to, TerminalLink kind, int link,
              const term::Bytes& bytes);

  // terminal_bulk.cpp
  SharedBytes dataSet(uint16_t cmd, const uint8_t* param, size_t len, bool padded) const;
  bool recordSet(uint16_t cmd, const uint8_t* param, size_t len, bool padded,
                 term::Bytes* out) const;
  TermResp blockStream(uint16_t replyId, uint16_t sessionId, const SharedBytes& data, size_t offset,
                       size_t length, const term::Bytes& prepare);

  // terminal_records.cpp
  term::Bytes freeSizes() const;

  // terminal_logs_api.cpp: the log sets answered other than recordSet()
  // makes them (null: recordSet's).
  SharedBytes logDataSet(uint16_t cmd, const uint8_t* param, size_t len, bool padded) const;

  // terminal_batch.cpp
  bool applyBatch(const term::Bytes& image);  // false (and nothing changed) for a bad image

  // terminal_data.cpp
  bool load(const std::string& text, std::string* error);

  // terminal_sim.cpp
  std::string searchAnswerText(uint16_t tcp, uint16_t udp, const std::string& address) const;
};

// terminal_class.cpp
void fillStandardOptions(DeviceState& device);  // keeps the options already set
void applyTerminalClass(DeviceState& device, size_t* blockSize, const TerminalClass& c);

// Record encoders shared by the data file and the commands.
term::Bytes encodeUser28(const TerminalUser& u);
term::Bytes encodeUser72(const TerminalUser& u);
term::Bytes encodeUserOld16(const TerminalUser& u);  // terminal_users_api.cpp
bool decodeUser(const term::Bytes& d, TerminalUser* u);  // 17, 28 or 72 bytes

}  // namespace ovx::sim
