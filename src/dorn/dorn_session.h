// One session with an access-control panel over a comm module: the connect
// handshake (with a session header when the panel knows sessions), command
// exchanges with retries, chunked uploads confirmed by CRC-32 and announced
// downloads fetched in chunks (LZO1X-expanded when flagged, CRC-32 checked).
// The COMMDORN_ exports are thin wrappers over these functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ovx/comm.h"
#include "ovx/terminal_engine.h"
#include "runtime/strlist.h"
#include "runtime/sync.h"
#include "transport/link_policy.h"

namespace ovx {

// Link kinds by the module's protocol name; they choose package sizes and
// pauses.
enum class DornLinkKind { Tcp, Rs232, Bluetooth, Other };
DornLinkKind dornLinkKind(const char* moduleName);

constexpr int kDornDefaultLinkTimeout = 3000;  // ms, without a "timeout" setting
constexpr int kDornPackageSizeLarge = 5120;    // "TCP" and "RS232" links
constexpr int kDornPackageSizeSmall = 2048;    // every other link
constexpr int kDornMaxPassword = 63;           // bytes of the password sent at connect
constexpr int kDornConnectTimeout = 2000;      // ms, session connect and disconnect
// The free that ends a chunked upload makes the panel run the uploaded
// command, so its reply may take long; each attempt waits a multiple of the
// transfer's time-out, at least the floor and at most the ceiling, unless
// the "freetimeout" setting gives the wait itself.
constexpr int kDornFreeAfterUploadTimeout = 300000;  // ms, the ceiling
constexpr int kDornFreeTimeoutFloor = 5000;          // ms
constexpr int kDornFreeTimeoutFactor = 2;
constexpr int kDornFreeTimeoutMin = 100;              // ms, "freetimeout" range
constexpr int kDornFreeTimeoutMax = 3600000;
// Pause between sending a request and reading its reply ("senddelay"; by
// default 100 ms on RS232, 10 ms on Bluetooth, 50 ms on other links).
constexpr int kDornSendDelayMax = 5000;  // ms; 0 is allowed

// Per-session settings, from the settings list ("senddelay",
// "freetimeout") or a connection text; -1 leaves the default.
struct DornSessionOptions {
  int sendDelay = -1;    // ms after each send
  int freeTimeout = -1;  // ms per attempt of the free that ends an upload
};
// The options a name=value list gives (may be null). A value that is not a
// whole number in its range is logged and left at its default.
DornSessionOptions dornSessionOptionsFrom(const StrList* list);

struct DornSession {
  void* handle = nullptr;         // the module's link handle (null when closed)
  void* library = nullptr;        // comm library loaded by file name, or null
  COMM_INIT_PROC init = nullptr;
  COMM_CLOSE_PROC close = nullptr;
  COMM_SENDCMD_PROC sendCmd = nullptr;
  COMM_READCMD_PROC readCmd = nullptr;
  COMM_TERMINALREAD_PROC terminalRead = nullptr;
  COMM_NAME_PROC name = nullptr;
  COMM_ERROR_PROC error = nullptr;  // may be null
  COMM_FLUSH_PROC flush = nullptr;  // may be null
  COMM_SETPOLICY_PROC setPolicy = nullptr;  // built-in modules only
  int reserved = 0;                 // kept, never read
  StrList* settings = nullptr;      // owned
  ST_COMM_PARAMS params{};
  int sessionMode = 0;              // 1: every frame carries a session header
  uint16_t sessionId = 0;
  uint16_t replyCounter = 0;
  int32_t lastSentCounter = -1;     // counter of the previous exchange's request; -1: none
  Mutex lock;                       // held for one whole command exchange
  std::string linkName;             // the module's protocol name, read after INIT
  DornLinkKind kind = DornLinkKind::Other;
  // Used by one exchange at a time (under `lock`) in session mode: replies
  // land here first so that one for another request can be told apart and
  // dropped without touching the caller's buffer or the request in it.
  std::vector<uint8_t> replyScratch;
  int sendDelay = -1;    // ms, fixed at init; -1: by link kind
  int freeTimeout = -1;  // ms, fixed at init; -1: derived from the transfer's
  // Progress of chunked downloads (null: none); set from any thread.
  std::atomic<ovx_download_progress_fn> progress{nullptr};
};

// Opens the module named by `library` (registered library name, else a comm
// library file) and connects. Null on failure with dornLastError() telling
// why; nothing stays open then. `settings` (may be null) belongs to the
// session from the call on: it is released on close and on every failure.
DornSession* dornInit(const char* library, const char* address, int port, int speed,
                      int reserved, StrList* settings, const char* password);
// The same with the session options given (null: taken from `settings`).
DornSession* dornInitWith(const char* library, const char* address, int port, int speed,
                          int reserved, StrList* settings, const char* password,
                          const DornSessionOptions* options);
// Sends the disconnect command, closes the link and frees the session. A
// null session only clears the last error.
void dornClose(DornSession* session);
int dornLastError();
// Sets the session layer's last error (the search's temporary links use it).
void dornSetLastError(int code);
// Binds the module named by `library` (registered library name, else a comm
// library file) into `session`: 0, or -201/-202.
int dornBindModule(DornSession* session, const char* library);
// The bound module's INIT with the session's parameters, then the panel
// protocol's link policy (frames carrying the password are never dumped)
// on the new link. The handle, or null.
void* dornOpenLink(DornSession* session, const char* address, uint16_t port, int speed);

// While one lives, nothing the session's link sends or receives is dumped:
// for exchanges whose text carries the communication password (a read or
// write of the "ComPwd" parameter), which the frame's command cannot tell.
class QuietLink {
 public:
  explicit QuietLink(DornSession* session);
  ~QuietLink();
  QuietLink(const QuietLink&) = delete;
  QuietLink& operator=(const QuietLink&) = delete;

 private:
  DornSession* const session_;
};

// One exchange: `command` in: request, out: reply command; `data` holds the
// `count` request bytes and receives the reply payload; `length` in: the
// capacity of `data`, out: the payload length. Returns the payload length
// for an acknowledged reply, the device's error code otherwise, or a
// negative session code. `data` and `length` may be null.
int dornSendCmd(DornSession* session, uint16_t* command, uint8_t* data, int* length, int count,
                int timeout);

// Milliseconds the session pauses after each send.
int dornSendDelay(const DornSession* session);
// Milliseconds each attempt of the free that ends an upload waits, for an
// upload whose chunks had `transferTimeout` ms each.
int dornUploadFreeTimeout(const DornSession* session, int transferTimeout);

// Chunked upload of `length` bytes (announcement, then chunks).
int dornSendData(DornSession* session, const uint8_t* data, int length, int breakFlag,
                 int timeout);
// A command whose request may exceed one frame. `length` holds the reply
// capacity of `data` for the one-frame case and is never written.
int dornSendCmdData(DornSession* session, uint16_t* command, const int* length, uint8_t* data,
                    int count, int timeout);
// Same, but the free exchange that ends a chunked upload delivers the
// panel's reply into `data` (capacity and reply length in `*length`, which
// may be null for no reply buffer).
int dornSendCmdDataInto(DornSession* session, uint16_t* command, uint8_t* data, int* length,
                        int count, int timeout);
// Fetches `total` bytes in chunks of at most chunk - 4 bytes into `buffer`,
// reporting progress (phase 0: `total`, phase 1: bytes so far after each
// chunk) to the session's progress callback.
int dornReadData(DornSession* session, uint16_t* command, uint8_t* buffer, int total, int chunk,
                 int timeout);
// A command whose request and reply may exceed one frame; the request is
// read from `buffer` and the answer written back into it (capacity
// `*length`, never exceeded: an answer too large gives -3).
int dornReadCmdData(DornSession* session, uint16_t* command, uint8_t* buffer, int* length,
                    int count, int timeout);

}  // namespace ovx
