// A simulated attendance terminal on loopback. It speaks the terminal side
// of the terminal protocol: packets in the raw envelope over TCP (several
// clients at once, each with its own session) and as datagrams over UDP,
// and answers device searches on 127.255.255.255:65535. It keeps users,
// templates, faces, attendance and operation logs, options, files and small
// tables, serves the direct, buffered and piece-by-piece bulk reads and the
// uploads, delivers realtime events, records every packet it receives and
// offers fault knobs for the clients' error paths.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ovx::sim {

class TerminalNetFaults;

enum class TerminalLink { Tcp, Udp, Search };

// One packet as the terminal received it (or, in sentPackets(), sent it).
struct TerminalPacket {
  TerminalLink link = TerminalLink::Tcp;
  int peer = 0;  // connection number (TCP), peer number (UDP)
  uint16_t command = 0;
  uint16_t checksum = 0;
  uint16_t sessionId = 0;
  uint16_t replyId = 0;
  bool checksumOk = true;
  std::vector<uint8_t> data;   // after the 8-byte header
  std::vector<uint8_t> bytes;  // the whole packet (no envelope)
};

struct TerminalUser {
  uint16_t pin = 0;       // internal number 1-65534
  uint32_t pin2 = 0;      // user-visible number (28-byte form)
  std::string userId;     // text id (72-byte form), up to 24 bytes
  std::string name;       // 8 bytes kept in the 28-byte form, 24 in the 72-byte form
  std::string password;   // 5 / 8 bytes
  uint8_t privilege = 0;  // the terminal's privilege byte; bit 0 = disabled
  uint32_t card = 0;
  uint8_t group = 1;                 // 0-15 in the 28-byte form
  uint8_t tzFlags = 0;               // byte 21 above the group bits (28-byte form)
  uint16_t tzWord = 0;               // packed time zones (28-byte form)
  uint16_t zones[4] = {0, 0, 0, 0};  // 72-byte form
  uint8_t card5 = 0;                 // fifth card byte of the 28-byte form
};

struct TerminalTemplate {
  uint16_t pin = 0;
  uint8_t finger = 0;  // 0-9; 15 for the opaque templates of algorithm 10
  uint8_t flag = 1;
  std::vector<uint8_t> data;
};

struct TerminalFace {
  std::string userId;
  uint8_t index = 0;
  std::vector<uint8_t> data;
};

struct TerminalAttLog {
  uint16_t pin = 0;
  uint32_t time = 0;  // device time
  uint8_t codeA = 0;  // 0-3 in the compact form (verification kind)
  uint8_t codeB = 0;  // 0-7 in the compact form (attendance state)
  uint32_t workCode = 0;
};

struct TerminalOpLog {
  uint16_t pin = 0;  // operator
  uint8_t operation = 0;
  uint32_t time = 0;
  uint16_t params[4] = {0, 0, 0, 0};
  std::string text;  // the ranged form's text
};

// An attendance photo kept by the terminal.
struct TerminalPhoto {
  std::string name;
  uint32_t time = 0;      // device time it was taken
  uint32_t selector = 0;  // the kind a client names in its requests
  std::vector<uint8_t> data;
};

// A customised attendance state (commands 1703, 1705, 1707) and voice
// prompt (1704, 1706, 1708), by index.
struct CustomState {
  uint16_t value = 0;
  bool enabled = false;
};
struct CustomVoice {
  std::string file;
  bool enabled = false;
};

// Record forms the terminal sends for its user table and logs.
// Old16: the 16-byte records of firmware older than "Ver 5.04".
enum class UserForm { Short28, Text72, Old16 };
enum class AttLogForm { Compact, Extended, Text40, Text22 };
enum class OpLogForm { Short16, Text60 };

struct TerminalSimOptions {
  std::string address = "127.0.0.1";  // must be a loopback address
  int tcpPort = 0;                    // 0 = chosen by the system, -1 = no TCP link
  int udpPort = -1;                   // 0 = chosen by the system, -1 = no UDP link
  bool search = false;                // answer searches on 127.255.255.255:65535
};

// Event code of the attendance event pushAttendanceEvent() sends.
constexpr uint16_t kEventAttendance = 1;

// What the terminal's options and version say about its class. Applied with
// TerminalSim::setTerminalClass(); an empty text removes that option, so the
// terminal refuses its read (CMD_ACK_ERROR).
struct TerminalClass {
  std::string platform = "PW6000";  // "~Platform" ("TFT", "RV5810", "5810WIFI")
  std::string os = "1";             // "~OS"; "NONE": no OS (protected values scrambled)
  std::string firmware = "Ver 6.60 Apr 28 2015";  // CMD_GET_VERSION
  std::string algorithm;                          // "~XQFPVersion" (clients take 9 when absent)
  std::string extendFormat = "0";                 // "~ExtendFmt"
  int pinWidth = 9;                               // CMD_GET_PINWIDTH
  size_t blockSize = 0;                           // data bytes per CMD_DATA block; 0: unchanged
};

// Presets of the classes clients tell apart.
enum class TerminalKind {
  Mono,           // "PW6000", OS
  MonoNoOs,       // "PW6000", "~OS" = "NONE"
  Tft,            // "PW6000_TFT", OS
  TftNoOs,        // "PW6000_TFT", no "~OS" option at all
  LargeBlock,     // "RV5810", no OS; blocks of 504 bytes (a 512-byte client buffer)
  LargeBlockWifi  // "RV5810WIFI" (both model words), no OS; blocks of 2024 bytes
};
TerminalClass terminalClass(TerminalKind kind);
// "mono", "mono_noos", "tft", "tft_noos", "large", "large_wifi" (data file, command line).
bool terminalKindFromName(const std::string& name, TerminalKind* kind);

// Firmware version texts on either side of the thresholds clients compare
// with (memory order of the first 9 bytes; after the month name is turned
// into digits, "Ver 6.18 20070807" over 18 bytes).
namespace firmware {
constexpr const char* kBefore504 = "Ver 5.02 Jan 12 2004";
constexpr const char* kBefore511 = "Ver 5.08 Mar 14 2005";
constexpr const char* kBefore601 = "Ver 5.20 Jun 02 2006";  // also before 6.18 20070807
constexpr const char* kBefore660 = "Ver 6.39 Aug 19 2009";  // after 6.18 20070807
constexpr const char* kCurrent = "Ver 6.60 Apr 28 2015";
}  // namespace firmware

// One option write as the terminal received it.
struct OptionWrite {
  std::string name;
  std::string sent;   // the value text as sent (hex for a scrambled one)
  std::string value;  // the value kept (unscrambled)
  bool scrambled = false;
};

class TerminalSim {
 public:
  TerminalSim();
  ~TerminalSim();
  TerminalSim(const TerminalSim&) = delete;
  TerminalSim& operator=(const TerminalSim&) = delete;

  // --- Data (any time, also while running) ---
  // Loads a data file's text (format at the top of sample-terminal.txt and
  // in terminal_data.cpp). Replaces users, templates, logs and options.
  bool loadData(const std::string& text, std::string* error);
  bool loadDataFile(const std::string& path, std::string* error);

  void setOption(const std::string& name, const std::string& value);
  std::string option(const std::string& name) const;  // empty when absent
  bool hasOption(const std::string& name) const;
  void removeOption(const std::string& name);
  // Adds a value for every option of the device-information table and of
  // the fixed-name getters that is not set yet (standardOption() gives it).
  void addStandardOptions();
  void setFirmwareVersion(const std::string& text);
  void setPinWidth(int width);
  // Options, version, PIN width (and block size) of a terminal class.
  void setTerminalClass(const TerminalClass& c);
  void setTerminalClass(TerminalKind kind) { setTerminalClass(terminalClass(kind)); }
  // Every CMD_OPTIONS_WRQ accepted, oldest first (also those of "COMKey",
  // whose value is kept out of the record: it reads "*").
  std::vector<OptionWrite> optionWrites() const;
  void clearOptionWrites();
  // On: written options wait until the refresh command (1014) applies them;
  // reads answer the applied value meanwhile. Off (default): applied at once.
  void setOptionsApplyOnRefresh(bool on);
  std::map<std::string, std::string> pendingOptions() const;
  // The communication key; while one is set every connect must authenticate.
  // It is never logged, printed, nor answered to an option read.
  void setCommKey(uint32_t key);
  void clearCommKey();

  void setUserForm(UserForm form);
  void setAttLogForm(AttLogForm form);
  void setOpLogForm(OpLogForm form);

  void addUser(const TerminalUser& user);  // replaces a user with the same PIN
  // The exact bytes (length word included) every read of the user table
  // answers in place of the table made from the users: damaged tables.
  void setUserTableBytes(const std::vector<uint8_t>& bytes);
  void clearUserTableBytes();
  // Off: the user-table read of command 9 is unknown to the terminal
  // (CMD_ACK_UNKNOWN, buffered and direct); the table read (command 7) still
  // serves it.
  void setUserTableByTemplateRead(bool on);
  std::vector<TerminalUser> users() const;
  void addTemplate(const TerminalTemplate& t);  // replaces the same PIN and finger
  std::vector<TerminalTemplate> templates() const;
  void addFace(const TerminalFace& f);
  std::vector<TerminalFace> faces() const;
  void addAttLog(const TerminalAttLog& log);
  std::vector<TerminalAttLog> attLogs() const;
  void addOpLog(const TerminalOpLog& log);
  std::vector<TerminalOpLog> opLogs() const;
  // The exact bytes (length word included) every read of the attendance
  // log answers in place of the records made from the logs: damaged or
  // prepared sets.
  void setAttLogBytes(const std::vector<uint8_t>& bytes);
  void clearAttLogBytes();
  // Off: the data-set read (command 120) is unknown to the terminal
  // (CMD_ACK_UNKNOWN, buffered and direct), as on older terminals; the log
  // reads (13, 34) and the table read (7) still serve the logs (the table
  // read answers the log tables 1 and 4 as bare records, without a length
  // word).
  void setDataSetReads(bool on);
  // Realtime log records (command 90): an event code and its data, cut or
  // zero-padded to the record form of the terminal's class (36 bytes on
  // TFT terminals, 16 on others with firmware after "Ver 6.18 20070807",
  // else 14). A read takes as many as fit 1024 bytes (the counter the
  // request carries is kept in the packet record only).
  void pushRealtimeLog(uint16_t code, const std::vector<uint8_t>& data);
  size_t pendingRealtimeLogs() const;
  void setFile(const std::string& name, const std::vector<uint8_t>& data);
  bool file(const std::string& name, std::vector<uint8_t>* out) const;
  // The data of the last completed upload (CMD_PREPARE_DATA + CMD_DATA).
  std::vector<uint8_t> lastUpload() const;
  // Device clock: a fixed device time (0 = the host's local clock). The
  // terminal encodes and decodes device time with its own codec.
  void setClock(uint32_t deviceTime);
  void setClock(int year, int month, int day, int hour, int minute, int second);
  uint32_t clock() const;
  // The device time of the last set-time request (202), if any came.
  bool lastTimeSet(uint32_t* deviceTime) const;
  // Door state byte answered to command 75 (signed; 0 closed by default).
  void setDoorState(int8_t state);
  // Storage counters (CMD_GET_FREE_SIZES, fifty 32-bit words): `position`
  // 0-49 answers `value` instead of the count made from the data.
  void setStorageCounter(int position, uint32_t value);
  void clearStorageCounters();
  std::vector<uint32_t> storageCounters() const;  // the fifty words as answered
  void setSearchAnswer(const std::string& text);  // must begin with "X"
  std::string searchAnswer() const;
  bool deviceEnabled() const;
  int unlockCount() const;

  // Realtime events: sent as event packets to every session registered with
  // CMD_REG_EVENT whose mask has a bit of `code`; kept until one registers.
  void pushEvent(uint16_t code, const std::vector<uint8_t>& data);
  // An attendance punch of `user` now (the terminal's 32-byte punch event).
  void pushAttendanceEvent(const TerminalUser& user, uint8_t codeA, uint8_t codeB);
  size_t pendingEvents() const;

  // --- Control, enrolment, photos, customised states and voices, mobile ---
  // Next `count` requests of `command` (enrolment 61, verification 60,
  // card 76 and 78, photos, states, voices, mobile attendance) answered
  // CMD_ACK_ERROR with `reason` in the session-id field; nothing done.
  void refuseWithReason(uint16_t command, uint16_t reason, int count = 1);
  void setDeviceState(uint16_t state);  // command 64 answers it in the session-id field
  // The answer to image capture (1009, 1012): capturePattern(width, height),
  // after the 12-byte head (1, width, height) when `withHead`. Default: a
  // 16 x 8 image with its head.
  void setCaptureImage(int width, int height, bool withHead);
  void setCaptureAnswer(const std::vector<uint8_t>& bytes);  // any bytes, sent as they are
  static std::vector<uint8_t> capturePattern(int width, int height);
  std::vector<uint8_t> card() const;  // last card image written (76); empty after 78
  // Enrolment (61) and verification (60) need the user: a 2-byte number is
  // a PIN or PIN2, a 4-byte one a PIN2, 26 bytes a text id (refused with
  // reason 2 otherwise, and a finger above 9 with reason 4).
  void addPhoto(const TerminalPhoto& photo);
  // --- Storage blocks (backup) ---
  // The block list of command 51 (at most 255 codes) and the memory blocks
  // command 111 reads by address. A restore's image is kept as the file
  // "restore" (file()). `count` >= 0 sends that count byte instead of the
  // list's size (a list that claims more codes than it carries).
  void setBlockList(const std::vector<uint8_t>& codes, int count = -1);
  void setMemoryBlock(uint32_t address, const std::vector<uint8_t>& bytes);
  // The records of the report sets: 35 attendance rules, 36 departments,
  // 37 shifts (answered after their byte count; none set: empty).
  void setReportSet(uint16_t command, const std::vector<uint8_t>& records);
  std::vector<TerminalPhoto> photos() const;
  std::map<int, CustomState> customStates() const;
  std::map<int, CustomVoice> customVoices() const;
  // The answer of a mobile-attendance command (3003-3008): the reply data
  // of 3003-3005, the data set of 3006-3008. Without one: CMD_ACK_ERROR.
  void setMobileAnswer(uint16_t command, const std::vector<uint8_t>& answer);

  // --- Behaviour ---
  void setBlockSize(size_t bytes);  // data bytes per CMD_DATA packet (default 1024)
  void setCompressThreshold(
      size_t bytes);          // buffered copies at least this big are compressed (default 1024)
  void setBuffered(bool on);  // off: CMD_QUERY_DATA is unknown (older terminal)
  void setLargeTemplates(bool on);  // off: command 2221 is refused

  // --- Fault knobs (counts are consumed across all links) ---
  void dropReplies(int count, int command = -1);  // next replies (to `command`, -1 = any) not sent
  void setReplyDelay(int milliseconds);
  void staleReplies(int count);  // a stale reply (reply id - 2) goes before the next replies
  void ackRetry(uint16_t command, int count);   // next requests answered CMD_ACK_RETRY, not done
  void ackRepeat(uint16_t command, int count);  // next requests done, answered CMD_ACK_REPEAT
  void ackUnknown(uint16_t command, bool on = true);  // answered CMD_ACK_UNKNOWN
  void ackError(uint16_t command, int count);      // next requests answered CMD_ACK_ERROR, not done
  void blocksOutOfOrder(int transfers);            // next block streams sent last block first
  void damageBlock(int index, int transfers = 1);  // that block sent with a wrong checksum
  void skipBlock(int index, int transfers = 1);    // that block not sent
  void wrongHash(int count);                       // next hashes (buffered copy, upload) off by one
  // Next block stream: after these blocks the TCP link is closed (UDP: the
  // rest is not sent).
  void disconnectMidTransfer(int afterBlocks);
  // Next requests on TCP: the link is closed instead of answering.
  void closeOnRequest(int count);
  // Network layer (kept until changed): each reply carries the request's
  // reply id minus 1, as some firmware answers; and `percent` of the UDP
  // datagrams of block streams dropped, picked by a generator seeded with
  // `seed` (deterministic). sentPackets() shows answers before these.
  void replyOneBehind(bool on);
  void dropStreamDatagrams(int percent, uint32_t seed);
  int droppedDatagrams() const;

  // --- Links ---
  bool start(const TerminalSimOptions& options, std::string* error);
  void stop();
  bool running() const;
  uint16_t tcpPort() const;
  uint16_t udpPort() const;

  // --- Recording (the last 20000 packets each way; on by default) ---
  void setRecording(bool on);
  std::vector<TerminalPacket> packets() const;      // received
  // The received requests of one command, oldest first (their `data` is
  // the payload after the header, e.g. the name=value text of a write).
  std::vector<TerminalPacket> packetsOf(uint16_t command) const;
  std::vector<TerminalPacket> sentPackets() const;  // sent
  void clearPackets();
  bool waitForPackets(size_t count, int timeoutMs) const;

  // The option behind index `index` of the device-information table
  // (2-69), the terminal's own copy; empty for indexes without one.
  static std::string deviceInfoOption(int index);
  // The value addStandardOptions() gives an option ("" for names it has none for).
  static std::string standardOption(const std::string& name);
  // The terminal's copies of the device-information value conversions: the
  // option text a client writes for `value` at `index`, and the number a
  // client reads from `text` (language, baud rate, thresholds; else decimal).
  // `before504`: firmware older than "Ver 5.04" (thresholds shifted by 20).
  static std::string deviceInfoText(int index, int value, bool before504);
  static int deviceInfoValue(int index, const std::string& text, bool before504);
  // The storage-counter position (word of CMD_GET_FREE_SIZES) of status item
  // 1-22; -1 for any other item.
  static int storageCounterPosition(int item);

  struct Impl;

 private:
  friend class TerminalSerial;  // the serial front end (terminal_serial.h)
  std::unique_ptr<TerminalNetFaults> netFaults_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ovx::sim
