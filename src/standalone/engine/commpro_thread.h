// The worker of one terminal connection. The caller's thread sends each
// request itself and then waits on the worker's condition; the worker, woken
// through a pipe, reads the reply, checks it, matches its reply id, hands
// realtime events to the connection's callback and hands the reply over.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/sync.h"
#include "runtime/thread.h"
#include "standalone/engine/handle_header.h"
#include "standalone/engine/packet.h"

namespace ovx {

// Worker states (current / wanted).
enum WorkerState : int32_t {
  kWorkerCreated = 0,
  kWorkerStarting = 1,
  kWorkerIdle = 2,
  kWorkerRequestPending = 3,  // wanted only
  kWorkerHandedOver = 4,
};

constexpr int kWorkerInitialReadTimeout = 1000;  // ms
constexpr int kBufferModePollMs = 200;
constexpr int kAtModePollMs = 1000;
constexpr int kAtDialReadTimeout = 30000;  // ms, for the dial command
constexpr int32_t kAtDialCommand = 5001;
// Stale replies skipped for one request before it is given up: a peer that
// keeps sending old replies must not hold the caller forever.
constexpr int kMaxStaleReplies = 64;

class CCommproThread : public Thread {
 public:
  // The connection is not owned. AT mode: the link's answers are modem text.
  CCommproThread(_HandleHeader* connection, bool atMode);
  // Asks the loop to end and waits for it (within one poll period unless a
  // read is pending), then closes the pipe.
  ~CCommproThread() override;

  // Makes the wake-up pipe; -1 when it can't be made. Both states become 2.
  int32_t readyToRun() override;

  // The lock that guards the states and the reply hand-over. Exchanges that
  // wait hold it (lock order: this lock before the connection lock).
  Mutex& lock() { return lock_; }

  // Caller side, with lock() held. Starts the thread when it has not run
  // yet and waits up to a second for it to become idle; false when it did
  // not ("FIXMEfailed to start commpro thread" logged).
  bool ensureRunning();
  // Caller side, with lock() held: waits until no other exchange is in
  // flight (an exchange releases the lock while it waits for its reply).
  void waitIdle();
  // Caller side, with lock() held and the connection lock NOT held (the
  // worker needs this lock to hand over): asks for one read with
  // `timeoutMs` as the read time-out, wakes the worker and waits until it
  // hands over (each wait limited to the time-out, 0 meaning no limit; an
  // expired wait waits again). The exchange counts as in flight meanwhile.
  // Returns true when the last wait had expired, or the worker is gone. The
  // current state is idle again afterwards.
  bool awaitHandOver(int timeoutMs);

  // Worker side, with lock() held: one buffer-mode read of the pending
  // request's reply into the connection's reply buffer (checksum, events,
  // stale reply ids). Sets the connection's reply length when a reply was
  // accepted. Replies from the request counter minus 1 on are accepted,
  // except that a reply one id behind is skipped like a stale one when the
  // request of that id ended without its reply: it is most likely that
  // late reply. A terminal whose last accepted reply was one id behind
  // answers that way; its late replies come two behind, so its replies one
  // behind are taken. Public so that the packet pass can be driven
  // without a thread.
  void readPendingReply();

  // With lock() held: a reply with this id may still come although its
  // request has ended (a reader that left part of a stream on the link).
  void expectLateReplies(uint16_t replyId);
  // Reply id of the last event handed to this connection's callback, -1
  // before the first: the terminal's own event counter.
  std::atomic<int32_t>& lastEventReplyId() { return lastEventReplyId_; }

  // True on the worker's own thread (e.g. inside the event callback).
  bool onWorkerThread() const;

  int32_t currentState() const { return currentState_.load(); }
  int32_t wantedState() const { return wantedState_.load(); }
  bool eventMonitor() const { return eventMonitor_.load(std::memory_order_relaxed); }
  int readTimeout() const { return readTimeout_.load(std::memory_order_relaxed); }
  bool atMode() const { return atMode_; }

 protected:
  bool threadLoop() override;

 private:
  bool run_buffer_mode(_HandleHeader* connection);
  bool run_at_mode(_HandleHeader* connection);
  // Waits up to `ms` for the pipe and drains one byte: 1 woken, 0 time-out,
  // -1 error (errno kept in *error).
  int waitWakeUp(int ms, int* error);
  bool kick();
  void handOver();
  void closePipe();

  _HandleHeader* const connection_;
  const bool atMode_;
  std::atomic<int32_t> currentState_{kWorkerCreated};
  std::atomic<int32_t> wantedState_{kWorkerCreated};
  std::atomic<int> pipeRead_{-1};
  std::atomic<int> pipeWrite_{-1};
  Mutex lock_;
  Condition handedOver_;
  Condition idle_;
  bool inFlight_ = false;  // guarded by lock_
  std::atomic<bool> eventMonitor_{false};
  std::atomic<int> readTimeout_{kWorkerInitialReadTimeout};
  // Reply id of the last request whose read ended without its reply, -1
  // for none: a further reply with that id is most likely late.
  std::atomic<int32_t> lateReplyId_{-1};
  std::atomic<bool> answersBehind_{false};
  std::atomic<int32_t> lastEventReplyId_{-1};
};

}  // namespace ovx
