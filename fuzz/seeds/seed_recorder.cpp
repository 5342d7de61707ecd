// Records the frames and packets the panel and terminal simulators send
// while real client calls run against them, and writes each as a seed in
// the input format of the fuzz target that parses that kind of bytes:
//   <outdir>/fuzz_dorn_frame_read/ panel frames behind the 3 option bytes
//   <outdir>/fuzz_table_answer/ table-read answers behind a u16 text limit
//   <outdir>/fuzz_rtlog/ realtime-log answers behind kind and capacity
//   <outdir>/fuzz_terminal_packet/ terminal packets as one-read pass inputs
//   <outdir>/fuzz_bulk_assembly/ direct and buffered bulk transfers
// Exits 0 when every target got at least one seed.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ovx/dorn.h"
#include "ovx/dorn_data.h"
#include "ovx/dorn_rtlog.h"
#include "ovx/xembpro.h"
#include "panel_sim.h"
#include "runtime/log.h"
#include "terminal/terminal_sim.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ovx::sim::PanelFrame;
using ovx::sim::TerminalPacket;

// The first three codes are matched against packets the terminal simulator sent; the next two go
// out as request codes.
constexpr uint16_t kCmdOk = 2000;
constexpr uint16_t kCmdData = 1501;
constexpr uint16_t kCmdPrepareData = 1500;
constexpr uint16_t kCmdGetVersion = 1100;
constexpr uint16_t kReadFile = 1702;
constexpr char kFileName[] = "set.bin";
// Number of announcement bytes copied into a buffered seed. OK replies with less data are passed
// over, so that copy stays inside the packet.
constexpr int kBufferedInfoSize = 13;
// The cap is per target directory and shared by its phases in recording order: once "connect" and
// "table" have used 64 slots, later phases add nothing.
constexpr size_t kMaxPerTarget = 64;

class SeedWriter {
 public:
  explicit SeedWriter(std::string root) : root_(std::move(root)) { makeDir(root_); }

  void write(const std::string& target, const std::string& name, const Bytes& data) {
    size_t& n = counts_[target];
    if (n >= kMaxPerTarget) return;
    const std::string dir = root_ + "/" + target;
    makeDir(dir);
    // The running count keeps names unique within a target. It moves on only after a complete
    // write, so a failed seed's name is used again by the next one of the same phase.
    const std::string path = dir + "/rec_" + name + "_" + std::to_string(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
      std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose flushes the buffer, so a full disk may show up only here. It comes first in the
    // condition so that the file is closed even after a short write.
    if (std::fclose(f) == 0 && ok) ++n;
  }
  // Looks up with find, since operator[] would insert an entry and cannot be used in a const
  // method.
  size_t count(const std::string& target) const {
    auto it = counts_.find(target);
    return it == counts_.end() ? 0 : it->second;
  }

 private:
  // The result is ignored because the directory often exists already; any other failure surfaces
  // when write opens its file. Only the last level is made, so the parent of the output directory
  // must exist.
  static void makeDir(const std::string& d) { ::mkdir(d.c_str(), 0755); }
  std::string root_;
  std::map<std::string, size_t> counts_;
};

// Low byte first, with bits above 16 dropped: 4096 becomes 00 10.
void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put24(Bytes& b, uint32_t v) {
  put16(b, v);
  b.push_back(static_cast<uint8_t>(v >> 16));
}
// Reads low byte first without a bounds check; the caller must know that at + 4 bytes exist. The
// casts keep the top byte's shift out of signed int.
uint32_t get32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// --- Panel ---

// Framed TCP read, largest caller buffer and package size the options allow.
void writePanelFrames(SeedWriter& out, const std::string& phase,
                      const std::vector<PanelFrame>& sent) {
  for (const PanelFrame& f : sent) {
    Bytes seed = {0x00, 0xFF, 0xFF};
    seed.insert(seed.end(), f.bytes.begin(), f.bytes.end());
    out.write("fuzz_dorn_frame_read", phase, seed);
  }
}

void writeAnswers(SeedWriter& out, const std::vector<PanelFrame>& sent) {
  for (const PanelFrame& f : sent) {
    // Empty frames hold no answer, and longer data is left out whole instead of being cut.
    if (f.data.empty() || f.data.size() > 65535) continue;
    Bytes seed;
    put16(seed, 4096);
    seed.insert(seed.end(), f.data.begin(), f.data.end());
    out.write("fuzz_table_answer", "table", seed);
  }
}

void writeRtLogs(SeedWriter& out, const std::vector<PanelFrame>& sent) {
  for (const PanelFrame& f : sent) {
    // Only whole 36-byte records qualify: 72 bytes pass as two records, 40 are skipped.
    if (f.data.empty() || f.data.size() % 36 != 0) continue;
    for (uint8_t kind : {2, 3}) {  // both 36-byte layouts
      Bytes seed = {kind};
      put16(seed, 8192);
      seed.insert(seed.end(), f.data.begin(), f.data.end());
      out.write("fuzz_rtlog", "events", seed);
    }
  }
}

// Each phase clears the recorded frames, makes one client call and turns the replies into seeds.
// False means that loading, starting or connecting failed; a failing read is only printed, and
// shows up in main if a target stays empty.
bool recordPanel(SeedWriter& out, const std::string& sampleData) {
  ovx::sim::PanelSim sim;
  std::string error;
  if (!sim.loadDataFile(sampleData, &error)) {
    std::fprintf(stderr, "panel data: %s\n", error.c_str());
    return false;
  }
  // Recording has to be on before the connect, or the handshake frames would be missing from
  // replies().
  sim.setRecording(true);
  ovx::sim::PanelSimOptions options;
  // Port 0 lets the system pick a free port; the connection text below asks the simulator which
  // one it got.
  options.tcpPort = 0;
  if (!sim.start(options, &error)) {
    std::fprintf(stderr, "panel start: %s\n", error.c_str());
    return false;
  }
  const std::string text =
      "protocol=TCP,address=127.0.0.1,port=" + std::to_string(sim.tcpPort()) + ",timeout=400";
  void* h = DornSDKConnect(text.c_str());
  if (h == nullptr) {
    std::fprintf(stderr, "panel connect failed\n");
    sim.stop();
    return false;
  }
  // Must come before the first clearFrames, which drops the connect replies.
  writePanelFrames(out, "connect", sim.replies());
  // One buffer serves all the reads. The 3000 rows added below have at most 91 characters each,
  // about 273,000 in all, well under this 1 MiB.
  std::vector<char> buf(1 << 20);
  const int size = static_cast<int>(buf.size());

  int n = 0;
  for (const char* table : {"user", "card", "door", "timezone"}) {
    sim.clearFrames();
    n = DornSDKGetDeviceData(h, buf.data(), size, table, "*", "", "");
    std::printf("panel plain table read %s: %d\n", table, n);
    writePanelFrames(out, "table", sim.replies());
    writeAnswers(out, sim.replies());
  }

  // A large table: chunked and compressed on the wire.
  for (int i = 0; i < 3000; ++i)
    sim.addRow("user", "Pin=" + std::to_string(100 + i) + "\tCardNo=" + std::to_string(5000000 + i) +
                           "\tPassword=\tName=Guest " + std::to_string(i) +
                           "\tGroup=1\tStartDate=0\tEndDate=0\tPrivilege=0");
  // Set after the plain reads so that those are recorded with the simulator's defaults. Both
  // settings stay in force for the event and parameter calls further down.
  sim.setFrameLimit(ovx::sim::PanelLink::Tcp, 4096);
  sim.setCompressThreshold(1);
  sim.clearFrames();
  n = DornSDKGetDeviceData(h, buf.data(), size, "user", "*", "", "");
  std::printf("panel large table read: %d\n", n);
  // Written as frames only: a single frame here carries a piece of a compressed answer, not a
  // table answer that writeAnswers could use.
  writePanelFrames(out, "bigtable", sim.replies());

  // Three events that differ in number, text, door (1, 2, 3) and inOut (0, 1, 0), so the records
  // in the answer are not copies of each other.
  for (uint32_t i = 0; i < 3; ++i) {
    ovx::sim::RealtimeEvent e;
    e.number = 10203040 + i;
    e.text = std::to_string(i + 1);
    e.verified = 1;
    e.door = static_cast<uint8_t>(1 + i);
    e.event = 0;
    e.inOut = static_cast<uint8_t>(i & 1);
    sim.pushEvent(e);
  }
  sim.clearFrames();
  n = DornSDKGetRTLog(h, buf.data(), size);
  std::printf("panel rtlog: %d\n", n);
  writePanelFrames(out, "rtlog", sim.replies());
  writeRtLogs(out, sim.replies());

  sim.clearFrames();
  n = DornSDKGetDeviceParam(h, buf.data(), size, "DeviceName,LockCount");
  std::printf("panel param read: %d\n", n);
  writePanelFrames(out, "param", sim.replies());

  // The client closes first, while the simulator is still running.
  DornSDKDisconnect(h);
  sim.stop();
  return true;
}

// --- Terminal ---

void ignoreEvent(int, int, int, intptr_t) {}

// One pass over a single read holding the packet, expecting its reply id.
void writePackets(SeedWriter& out, const std::string& phase,
                  const std::vector<TerminalPacket>& sent) {
  for (const TerminalPacket& p : sent) {
    // The length is stored in 16 bits; 65536 would be written as 0 and the packet lost to the
    // target.
    if (p.bytes.size() > 65535) continue;
    Bytes seed;
    // The packet's own id becomes the request counter, so the pass does not take it for a stale
    // reply. The reply-buffer size and the caller capacity follow; 1024 is unchanged by the
    // target's modulo 2048.
    put16(seed, p.replyId);
    put16(seed, 1032);
    put16(seed, 1024);
    put16(seed, static_cast<uint32_t>(p.bytes.size()));
    seed.insert(seed.end(), p.bytes.begin(), p.bytes.end());
    out.write("fuzz_terminal_packet", phase, seed);
  }
}

// Direct: the announcement's sizes and each block's index and length, in one
// pass of intact blocks (the target builds the packets itself).
void writeDirect(SeedWriter& out, const std::vector<TerminalPacket>& sent, int capacity) {
  const TerminalPacket* announcement = nullptr;
  std::vector<const TerminalPacket*> blocks;
  for (const TerminalPacket& p : sent) {
    // The first long enough announcement wins. Data packets ahead of it belong to no known
    // transfer and are ignored.
    if (p.command == kCmdPrepareData && p.data.size() >= 8 && announcement == nullptr)
      announcement = &p;
    else if (p.command == kCmdData && announcement != nullptr)
      blocks.push_back(&p);
  }
  if (announcement == nullptr || blocks.empty()) return;
  Bytes seed = {0};
  // The target subtracts 16 from the total and 4 from the block size, so both are added here: a
  // total of 12000 is stored as 12016, bytes F0 2E 00.
  put24(seed, get32(announcement->data, 0) + 16);
  put16(seed, get32(announcement->data, 4) + 4);
  put24(seed, static_cast<uint32_t>(capacity));
  seed.push_back(0);  // one pass
  // The target announces one byte more than the total when the low three bits are zero, so a 0
  // here would change the transfer.
  seed.push_back(1);  // the announced total as it is
  // The count has one byte. The loop below stops at the same 255, which keeps the count equal to
  // the records that follow.
  seed.push_back(static_cast<uint8_t>(blocks.size() < 255 ? blocks.size() : 255));
  for (size_t i = 0; i < blocks.size() && i < 255; ++i) {
    // A data packet carries its block index in the session id field.
    put16(seed, blocks[i]->sessionId);
    put16(seed, static_cast<uint32_t>(blocks[i]->data.size()));
    seed.push_back(0);  // intact, full length
  }
  out.write("fuzz_bulk_assembly", "direct", seed);
}

// Buffered: the copy's announcement, the capacity, then the fetched bytes.
void writeBuffered(SeedWriter& out, const std::vector<TerminalPacket>& sent, int capacity) {
  const TerminalPacket* info = nullptr;
  Bytes fetched;
  for (const TerminalPacket& p : sent) {
    if (info == nullptr) {
      // Shorter OK replies before the announcement are plain acknowledgements here. Once it is
      // found, data packets are joined in the order sent.
      if (p.command == kCmdOk && p.data.size() >= kBufferedInfoSize) info = &p;
    } else if (p.command == kCmdData) {
      fetched.insert(fetched.end(), p.data.begin(), p.data.end());
    }
  }
  if (info == nullptr) return;
  // An odd first byte selects the buffered assembly in the target, an even one the direct
  // assembly.
  Bytes seed = {1};
  seed.insert(seed.end(), info->data.begin(), info->data.begin() + kBufferedInfoSize);
  put24(seed, static_cast<uint32_t>(capacity));
  seed.insert(seed.end(), fetched.begin(), fetched.end());
  out.write("fuzz_bulk_assembly", "buffered", seed);
}

// The same arguments give the same bytes on each run. Compressible data repeats an 18-character
// phrase and flips the lowest bit in every second run of 97 bytes: byte 97 would be 'n' and
// becomes 'o'.
Bytes fileData(size_t n, bool compressible) {
  Bytes b(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps by definition. The output byte comes from bits 16 to 23, as the
    // low bits of such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    b[i] = compressible ? static_cast<uint8_t>("attendance-record "[i % 18]) ^ static_cast<uint8_t>((i / 97) & 1)
                        : static_cast<uint8_t>(x >> 16);
  }
  return b;
}

int bulkRead(void* h, bool buffered, int capacity) {
  std::vector<unsigned char> buf(static_cast<size_t>(capacity));
  // The buffer first carries the request, the file name with its terminator (8 bytes), so capacity
  // must be at least that.
  std::memcpy(buf.data(), kFileName, sizeof(kFileName));
  uint16_t code = kReadFile;
  return buffered ? XEMBPRO_READDATA2(h, &code, buf.data(), capacity, sizeof(kFileName), 4096, 600)
                  : XEMBPRO_READDATA1(h, &code, buf.data(), capacity, sizeof(kFileName), 1, 600);
}

bool recordTerminal(SeedWriter& out) {
  ovx::sim::TerminalSim sim;
  sim.setRecording(true);
  ovx::sim::TerminalSimOptions options;
  options.tcpPort = 0;
  std::string error;
  if (!sim.start(options, &error)) {
    std::fprintf(stderr, "terminal start: %s\n", error.c_str());
    return false;
  }
  void* h = XEMBPRO_INIT("tcpcomm.qdl", "127.0.0.1", sim.tcpPort(), 0, ignoreEvent, 7, 0);
  if (h == nullptr) {
    std::fprintf(stderr, "terminal connect failed (%d)\n", XEMBPRO_LASTERROR());
    sim.stop();
    return false;
  }
  writePackets(out, "connect", sim.sentPackets());

  sim.clearPackets();
  // A variable because the call takes the code by address; it is printed after the call returns.
  uint16_t code = kCmdGetVersion;
  unsigned char version[64] = {};
  int n = XEMBPRO_SENDCMD(h, &code, version, sizeof(version), 0, 1000);
  std::printf("terminal version: %d (code %u)\n", n, code);
  writePackets(out, "version", sim.sentPackets());

  // Larger than both files, and below 65536, so the direct target's modulo leaves it unchanged.
  constexpr int kCapacity = 50000;
  sim.setFile(kFileName, fileData(12000, false));
  sim.clearPackets();
  n = bulkRead(h, false, kCapacity);
  std::printf("terminal direct read: %d\n", n);
  writePackets(out, "direct", sim.sentPackets());
  writeDirect(out, sim.sentPackets(), kCapacity);

  // Replaces the file under the same name, which is the one bulkRead asks for. Repetitive content
  // can shrink in a compressed copy.
  sim.setFile(kFileName, fileData(20000, true));
  sim.clearPackets();
  n = bulkRead(h, true, kCapacity);
  std::printf("terminal buffered read: %d\n", n);
  writePackets(out, "buffered", sim.sentPackets());
  writeBuffered(out, sim.sentPackets(), kCapacity);

  XEMBPRO_CLOSE(h);
  sim.stop();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [PANEL_DATA]\n", argv[0]);
    return 2;
  }
  ovx::setLogLevel(ovx::LogLevel::Error);
  const std::string sample = argc > 2 ? argv[2] : OVX_PANEL_SAMPLE;
  SeedWriter out(argv[1]);
  // Both results are stored before they are combined, so a panel failure does not keep the
  // terminal seeds from being recorded.
  const bool panel = recordPanel(out, sample);
  const bool terminal = recordTerminal(out);
  bool all = panel && terminal;
  for (const char* t :
       {"fuzz_dorn_frame_read", "fuzz_table_answer", "fuzz_rtlog", "fuzz_terminal_packet", "fuzz_bulk_assembly"}) {
    std::printf("%s: %zu seeds\n", t, out.count(t));
    // A recording can succeed and still leave a target without seeds, which also fails the run.
    if (out.count(t) == 0) all = false;
  }
  return all ? 0 : 1;
}
