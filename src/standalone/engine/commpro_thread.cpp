#include "standalone/engine/commpro_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/log.h"
#include "runtime/mono_clock.h"
#include "runtime/platform.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/exchange.h"
#include "transport/comm_module.h"

namespace ovx {

namespace {

// How much earlier than the caller a wait that saw an event gives up.
constexpr int kAfterEventMarginMs = 50;

constexpr int kStartPolls = 100;
constexpr int kStartPollMs = 10;
// Without a time-out the caller still looks this often whether the worker
// is alive.
constexpr int kLivenessSliceMs = 1000;

long long msToNs(int ms) { return static_cast<long long>(ms) * 1000000LL; }

}  // namespace

CCommproThread::CCommproThread(_HandleHeader* connection, bool atMode)
    : Thread(false), connection_(connection), atMode_(atMode) {}

CCommproThread::~CCommproThread() {
  // The loop polls the pipe and uses the members, so it has to end before the descriptors are
  // closed.
  requestExitAndWait();
  closePipe();
}

void CCommproThread::closePipe() {
  // The exchange takes each descriptor out once, so a repeated call finds -1 and can't close a
  // number that has been reused.
  const int r = pipeRead_.exchange(-1);
  const int w = pipeWrite_.exchange(-1);
  if (r >= 0) close(r);
  if (w >= 0) close(w);
}

int32_t CCommproThread::readyToRun() {
  // A pipe that already exists is kept when the thread starts again.
  if (pipeRead_.load() < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      OVX_LOGE("Failed to create pipe: %s\n", std::strerror(errno));
      return -1;
    }
    // A worker that stopped reading must not block its callers.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    pipeWrite_.store(fds[1]);
    pipeRead_.store(fds[0]);
  }
  wantedState_.store(kWorkerIdle);
  currentState_.store(kWorkerIdle);
  return 0;
}

bool CCommproThread::threadLoop() {
  return atMode_ ? run_at_mode(connection_) : run_buffer_mode(connection_);
}

int CCommproThread::waitWakeUp(int ms, int* error) {
  const int fd = pipeRead_.load();
  struct pollfd p = {fd, POLLIN, 0};
  const int r = poll(&p, 1, ms);
  if (r < 0) {
    // An interrupted poll counts as a time-out, so the loop simply comes round again.
    if (errno == EINTR) return 0;
    *error = errno;
    return -1;
  }
  if (r == 0) return 0;
  if ((p.revents & POLLIN) == 0) {
    *error = (p.revents & POLLNVAL) ? EBADF : EPIPE;
    return -1;
  }
  char byte;
  if (read(fd, &byte, 1) < 0 && errno != EINTR && errno != EAGAIN) {
    *error = errno;
    return -1;
  }
  return 1;
}

bool CCommproThread::run_buffer_mode(_HandleHeader* /*connection*/) {
  int error = 0;
  const int woken = waitWakeUp(kBufferModePollMs, &error);
  if (woken < 0) {
    OVX_LOGW("wait event error %d in buffer mode\n", error);
    return false;
  }
  if (woken == 0) return true;
  Mutex::Autolock hold(lock_);
  // A wake-up byte without a pending request is drained and ignored.
  if (wantedState_.load() != kWorkerRequestPending) return true;
  readPendingReply();
  // Follows every outcome of the read, so a time-out or a bad packet also wakes the caller instead
  // of leaving it waiting.
  handOver();
  return true;
}

void CCommproThread::readPendingReply() {
  _HandleHeader* const h = connection_;
  uint8_t* const buffer = h->replyBuffer;
  const int capacity = h->replyCapacity();
  const int timeout = readTimeout_.load(std::memory_order_relaxed);
  const int pending = static_cast<int>(h->requestCounter.load());
  const int expected = pending - 1;
  // A read that ends without an accepted reply leaves that reply to come
  // late, whatever ended it.
  struct LateOnExit {
    std::atomic<int32_t>& lateId;
    int id;
    bool answered = false;
    ~LateOnExit() {
      if (!answered) lateId.store(id, std::memory_order_relaxed);
    }
  } late{lateReplyId_, pending};
  const bool lateExpected = expected >= 0 &&
                            lateReplyId_.load(std::memory_order_relaxed) == expected &&
                            !answersBehind_.load(std::memory_order_relaxed);
  // Events that come in meanwhile are delivered and the wait goes on, for
  // what is left of the read time-out: the reply may still follow. A stale
  // reply starts the time-out afresh.
  TickTimer waited;
  bool afterEvent = false;
  for (int stale = 0;;) {
    // After an event the wait ends a little before the caller's does, so a
    // reply that never comes is still reported as none (not as an expired
    // wait, which would send the request again).
    const int margin = afterEvent ? kAfterEventMarginMs : 0;
    const int left = timeout > 0 ? waited.remaining(timeout) - margin : timeout;
    if (timeout > 0 && left <= 0) {
      OVX_LOGW("Receive timeout in worker thread\n");
      return;
    }
    OVX_LOGI("start read timeout=%dms\n", left);
    int n = 0;
    if (h->READ != nullptr && h->commHandle != nullptr && capacity > 0)
      n = h->READ(h->commHandle, buffer, capacity, left);
    OVX_LOGI("read finished\n");
    if (n == kCommLinkLost) {
      // The caller ends the exchange on it instead of waiting it out.
      OVX_LOGW("link lost in worker thread\n");
      h->replyLength.store(kCommLinkLost);
      return;
    }
    if (n <= 0) {
      OVX_LOGW("Receive timeout in worker thread\n");
      return;
    }
    n = std::min(n, capacity);
    if (n < kCmdHdrSize) {
      OVX_LOGW("->Short packet of %d bytes\n", n);
      return;
    }
    if (!packetChecksumValid(buffer, n)) {
      OVX_LOGW("->Bad Checksum!!!\n");
      return;
    }
    const _CmdHdr_ header = readCmdHdr(buffer);
    if (header.command == CMD_REG_EVENT) {
      if (h->eventCallback != nullptr)
        service_callback(h, header, buffer + kCmdHdrSize, n - kCmdHdrSize);
      OVX_LOGW("enable regevent monitor\n");
      eventMonitor_.store(true, std::memory_order_relaxed);
      afterEvent = true;
      continue;
    }
    const int id = static_cast<int>(header.replyId);
    const bool lateReply = lateExpected && id == expected;
    if (id < expected || lateReply) {
      if (lateReply)
        OVX_LOGW("->Late ReplyID %d of a request that ended without it, Expect %d\n", id,
                 pending);
      else
        OVX_LOGW("->Invalid ReplyID: Expect %d But %d \n", expected, header.replyId);
      if (++stale >= kMaxStaleReplies) {
        OVX_LOGW("->%d stale replies, request given up\n", stale);
        return;
      }
      waited.restart();
      continue;
    }
    answersBehind_.store(id == expected, std::memory_order_relaxed);
    late.answered = true;
    h->replyLength.store(n - kCmdHdrSize);
    OVX_LOGW("->OK, Wait...,ReplyLen=%d\n", n - kCmdHdrSize);
    return;
  }
}

void CCommproThread::expectLateReplies(uint16_t replyId) {
  lateReplyId_.store(replyId, std::memory_order_relaxed);
}

bool CCommproThread::run_at_mode(_HandleHeader* connection) {
  int error = 0;
  const int woken = waitWakeUp(kAtModePollMs, &error);
  if (woken < 0) {
    OVX_LOGW("wait event error %d in at mode\n", error);
    return false;
  }
  if (woken == 0) return true;
  Mutex::Autolock hold(lock_);
  const int32_t wanted = wantedState_.load();
  if (wanted == kWorkerRequestPending && wanted != currentState_.load()) {
    const int capacity = std::min(connection->atCommandLength, connection->replyCapacity());
    const int timeout = connection->atCommandCode == kAtDialCommand
                            ? kAtDialReadTimeout
                            : readTimeout_.load(std::memory_order_relaxed);
    int n = 0;
    if (connection->READFROMMODEM != nullptr && connection->commHandle != nullptr && capacity > 0)
      n = connection->READFROMMODEM(connection->commHandle, connection->replyBuffer, capacity,
                                    timeout);
    if (n > 0) ++connection->atAnswerCount;
    handOver();
  }
  return true;
}

// Called with lock_ held. Changing the wanted state as well keeps a leftover pipe byte from
// starting another read.
void CCommproThread::handOver() {
  wantedState_.store(kWorkerHandedOver);
  currentState_.store(kWorkerHandedOver);
  handedOver_.signal();
}

bool CCommproThread::ensureRunning() {
  if (currentState_.load() >= kWorkerIdle) return true;
  wantedState_.store(kWorkerStarting);
  currentState_.store(kWorkerStarting);
  run(nullptr, 0, 0);
  // The caller keeps lock_ during these polls; that works because readyToRun() sets the idle state
  // without taking it. 100 polls of 10 ms make the one second.
  for (int i = 0; i < kStartPolls && currentState_.load() != kWorkerIdle; ++i)
    pd_msleep(kStartPollMs);
  if (currentState_.load() == kWorkerIdle) return true;
  OVX_LOGE("\n\nFIXMEfailed to start commpro thread\n\n\n");
  return false;
}

bool CCommproThread::kick() {
  const int fd = pipeWrite_.load();
  const char byte = 'x';
  ssize_t r = -1;
  if (fd >= 0) {
    do {
      r = write(fd, &byte, 1);
    } while (r < 0 && errno == EINTR);
  }
  if (r == 1) return true;
  OVX_LOGE("FAILED to kick readerloop!\n");
  return false;
}

// Checks again after each wake-up, since the broadcast wakes all waiters and the first to get the
// lock may start its own exchange.
void CCommproThread::waitIdle() {
  while (inFlight_) idle_.wait(lock_);
}

bool CCommproThread::awaitHandOver(int timeoutMs) {
  waitIdle();
  inFlight_ = true;
  wantedState_.store(kWorkerRequestPending);
  kick();
  // Setting this after the kick is in time: the worker reads it only under lock_, which is held
  // here until the wait below.
  readTimeout_.store(timeoutMs, std::memory_order_relaxed);
  bool expired = false;
  while (currentState_.load() != kWorkerHandedOver) {
    // A worker that is gone never hands over: count it as an expired wait.
    if (!isRunning()) {
      expired = true;
      break;
    }
    if (timeoutMs > 0) {
      // Only the last wait counts. With 1000 ms and a hand-over after 1200 ms, the first wait
      // expires, the second is signalled, and the result is false.
      expired = handedOver_.waitRelative(lock_, msToNs(timeoutMs)) == -ETIMEDOUT;
    } else {
      handedOver_.waitRelative(lock_, msToNs(kLivenessSliceMs));
      expired = false;
    }
  }
  // Must be reset before the next exchange, which would otherwise see the old hand-over and skip
  // its wait.
  currentState_.store(kWorkerIdle);
  inFlight_ = false;
  idle_.broadcast();
  return expired;
}

bool CCommproThread::onWorkerThread() const {
  // The unqualified call gives this thread object's id; the qualified one gives the id of the
  // calling thread.
  return isRunning() && getTid() == ::ovx::getTid();
}

}  // namespace ovx
