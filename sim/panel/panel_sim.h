// A simulated access-control panel on loopback. It speaks the panel side of
// the panel protocol over TCP (several clients, each with its own session)
// and UDP, answers device searches on 127.255.255.255:65535, keeps tables,
// parameters, doors, files and a realtime event queue, records every frame
// it receives and offers fault knobs for the clients' error paths.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovx::sim {

enum class PanelLink { Tcp, Udp, Search };

// One frame as the panel received it (or, in replies(), as it sent it).
struct PanelFrame {
  PanelLink link = PanelLink::Tcp;
  int peer = 0;  // connection number (TCP), peer number (UDP)
  uint8_t command = 0;
  bool crcOk = true;
  bool hasSessionHeader = false;
  uint16_t sessionId = 0;
  uint16_t counter = 0;
  std::vector<uint8_t> data;   // command data, after any session header
  std::vector<uint8_t> bytes;  // the whole frame
  std::chrono::steady_clock::time_point at{};  // when it was recorded
};

// A realtime event. Each record layout places these fields (see
// panel_rtlog.cpp): `number` and `text` are the card number and the user's
// pin in the layouts that carry them, `number2` the user number of the
// 16-byte layout, `extra*` the further fields of the 72-byte layout.
struct RealtimeEvent {
  uint32_t number = 0;
  uint32_t number2 = 0;
  std::string text;
  uint8_t verified = 0;  // first single byte
  uint8_t door = 0;      // second
  uint8_t event = 0;     // third
  uint8_t inOut = 0;     // fourth
  uint32_t time = 0;     // device time; 0 = the panel's clock at push
  uint8_t extraByte = 0;
  int32_t extraNumber = 0;
  std::string extraText;
  uint8_t extraByte2 = 0;
};

struct ControlRecord {
  uint8_t operation = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  std::string options;
};

struct DoorState {
  bool open = false;
  bool normallyOpen = false;
  uint32_t lastOpenSeconds = 0;
};

struct PanelSimOptions {
  std::string address = "127.0.0.1";  // must be a loopback address
  int tcpPort = 0;                      // 0 = chosen by the system, -1 = no TCP link
  int udpPort = -1;                     // 0 = chosen by the system, -1 = no UDP link
  bool search = false;                  // answer searches on 127.255.255.255:65535
};

// Event code, door and verify byte of the event a remote door opening adds.
constexpr uint8_t kEventRemoteOpen = 8;
constexpr uint8_t kVerifyRemote = 200;

class PanelSim {
 public:
  PanelSim();
  ~PanelSim();
  PanelSim(const PanelSim&) = delete;
  PanelSim& operator=(const PanelSim&) = delete;

  // --- Data (any time, also while running) ---
  // Loads a data file's text: "[tables]" (table-structure lines),
  // "[params]" (name=value lines), "[rows NAME]" (tab-separated name=value
  // rows), "[events]" (tab-separated event fields), "[file NAME]" (Base64),
  // "[search]" (the search answer text). Lines starting with # are comments.
  bool loadData(const std::string& text, std::string* error);
  bool loadDataFile(const std::string& path, std::string* error);

  bool setTableStruct(const std::string& text, std::string* error);  // drops all rows
  std::string tableStruct() const;
  bool addRow(const std::string& table, const std::string& row, std::string* error = nullptr);
  std::vector<std::string> rows(const std::string& table) const;  // text form, table order
  size_t rowCount(const std::string& table) const;
  void clearRows(const std::string& table);

  std::string param(const std::string& name) const;
  void setParam(const std::string& name, const std::string& value);
  // The communication password ("ComPwd"); empty means none is asked for.
  void setPassword(const std::string& password);

  void setFile(const std::string& name, const std::vector<uint8_t>& data);
  bool file(const std::string& name, std::vector<uint8_t>* out) const;

  void pushEvent(const RealtimeEvent& event);
  size_t pendingEvents() const;

  DoorState door(int number) const;  // 1 .. LockCount
  std::vector<ControlRecord> controls() const;
  std::string appId() const;
  void setSearchDescription(const std::string& text);  // empty = built from parameters
  std::string searchDescription() const;
  // Fixed device time for events (0 = the host clock).
  void setClock(uint32_t deviceTime);

  // --- Behaviour ---
  // Off: a panel without sessions, answering the session connect with -13.
  void setSessions(bool on);
  // Off: no hash command (answers 209 to it).
  void setHash(bool on);
  // Largest answer sent in one frame (also the chunk length of downloads).
  void setFrameLimit(PanelLink link, size_t bytes);
  // Answers of at least this size are LZO1X-compressed when that helps.
  void setCompressThreshold(size_t bytes);

  // --- Fault knobs (counts are consumed across all links) ---
  void dropReplies(int count);
  // The next `count` replies to requests with this command are dropped
  // (retries of the request included).
  void dropRepliesTo(uint8_t requestCommand, int count);
  void setReplyDelay(int milliseconds);
  void delayNextReply(int milliseconds);          // only the next reply is late
  void corruptCrc(int count);                     // next replies with a wrong CRC
  void wrongChunkOffset(int count);               // next chunk replies echo a wrong offset
  void refuseChunk(int count, int8_t code = -12); // next chunk requests answered 201 + code
  void wrongHash(int count);                      // next hash replies carry a wrong CRC-32
  void closeMidTransfer(int afterChunks);         // close the link at the chunk request after these
  void closeOnRequest(int count);                 // next TCP requests: link closed, no reply
  void staleReplies(int count);                   // next replies preceded by the link's previous reply
  void setUnknownAck(bool on);                    // unknown commands answered 209 instead of 201/-13
  // The next session connect answers with this identifier and counter
  // (instead of a new identifier and the request's counter).
  void forceSession(uint16_t sessionId, uint16_t counter);
  // The next request with this command gets this reply instead of running;
  // a reply of command 200 larger than a frame is announced and chunked.
  // Queued per command, in order.
  void overrideNextReply(uint8_t requestCommand, uint8_t replyCommand, const std::vector<uint8_t>& data);
  // Each search is answered this many times (default 1).
  void setSearchRepeats(int count);
  void disableCommand(uint8_t command);           // treat a command as unknown

  // --- Links ---
  bool start(const PanelSimOptions& options, std::string* error);
  void stop();
  bool running() const;
  uint16_t tcpPort() const;
  uint16_t udpPort() const;

  // --- Recording (the last 10000-20000 frames each way; on by default) ---
  void setRecording(bool on);
  std::vector<PanelFrame> frames() const;   // received
  // Sent: a client-link reply as it is built, a search-port reply (each
  // copy) once it has gone out.
  std::vector<PanelFrame> replies() const;
  void clearFrames();
  // Waits until at least `count` frames were received; false on time-out.
  bool waitForFrames(size_t count, int timeoutMs) const;
  // Waits until replies() holds at least `count` frames; false on time-out.
  bool waitForReplies(size_t count, int timeoutMs) const;

  struct Impl;

 private:
  friend class PanelSerial;  // the serial front end (panel_serial.h)
  std::unique_ptr<Impl> impl_;
};

}  // namespace ovx::sim
