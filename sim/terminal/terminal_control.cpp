// Device control on the terminal side: state query, enrolment and
// verification against the user table, image capture, the contactless
// card, and the refusals with a reason that tests ask for.
#include <algorithm>

#include "terminal_state.h"

namespace ovx::sim {

using namespace term;
using Impl = TerminalSim::Impl;
using Lock = std::lock_guard<std::mutex>;

namespace {

constexpr uint16_t kCmdVerify = 60;
constexpr uint16_t kCmdEnroll = 61;
constexpr uint16_t kCmdCancel = 62;
constexpr uint16_t kCmdQueryState = 64;
constexpr uint16_t kCmdWriteCard = 76;
constexpr uint16_t kCmdEmptyCard = 78;
constexpr uint16_t kCmdCaptureFinger = 1009;
constexpr uint16_t kCmdCaptureImage = 1012;
constexpr uint16_t kReasonNoRecord = 2;
constexpr uint16_t kReasonBadArgument = 4;
constexpr int kMaxFinger = 9;

Bytes makeCaptureAnswer(int width, int height, bool withHead) {
  Bytes b;
  if (withHead) {
    appendU32(b, 1);
    appendU32(b, static_cast<uint32_t>(width));
    appendU32(b, static_cast<uint32_t>(height));
  }
  const std::vector<uint8_t> pixels = TerminalSim::capturePattern(width, height);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

bool hasPin(const Impl& m, uint32_t pin) {
  return pin <= 0xFFFF && m.people.users.count(static_cast<uint16_t>(pin)) > 0;
}

bool hasPin2(const Impl& m, uint32_t pin2) {
  for (const auto& kv : m.people.users)
    if (kv.second.pin2 == pin2) return true;
  return false;
}

// Command 61: user (2 or 4 bytes) and finger, with an optional flag, or
// the 24-byte text id, finger and flag.
TermResp enroll(Impl& m, Request& q) {
  const Bytes& d = q.d;
  bool known = false;
  uint8_t finger = 0;
  if (d.size() == 26) {
    known = m.people.pinOfId(fieldText(d.data(), 24)) != 0;
    finger = d[24];
  } else if (d.size() == 3 || d.size() == 4) {
    const uint16_t user = getU16(d.data());
    known = hasPin(m, user) || hasPin2(m, user);
    finger = d[2];
  } else if (d.size() == 5 || d.size() == 6) {
    known = hasPin2(m, getU32(d.data()));
    finger = d[4];
  } else {
    return replyCode(kAckError, kReasonBadArgument);
  }
  if (finger > kMaxFinger) return replyCode(kAckError, kReasonBadArgument);
  if (!known) return replyCode(kAckError, kReasonNoRecord);
  return replyCode(kAckOk);
}

// Command 60: identification without data, verification of a PIN and finger.
TermResp verify(Impl& m, Request& q) {
  if (q.d.empty()) return replyCode(kAckOk);
  if (q.d.size() < 3) return replyCode(kAckError, kReasonBadArgument);
  if (q.d[2] > kMaxFinger) return replyCode(kAckError, kReasonBadArgument);
  return hasPin(m, getU16(q.d.data())) ? replyCode(kAckOk) : replyCode(kAckError, kReasonNoRecord);
}

TermResp dataSetRead(Impl& m, Request& q) {
  const SharedBytes set = m.dataSet(q.command(), q.d.data(), q.d.size(), false);
  if (!set) return replyCode(kAckError);
  Bytes prep;
  appendU32(prep, static_cast<uint32_t>(set->size()));
  appendU32(prep, static_cast<uint32_t>(m.blockSize));
  return m.blockStream(q.h.replyId, q.s.id, set, 0, set->size(), prep);
}

// Wraps a handler with the refusals tests set for its command.
Handler refusable(uint16_t command, Handler h) {
  return [command, h](Impl& m, Request& q) {
    uint16_t reason = 0;
    if (m.control.refuse(command, &reason)) return replyCode(kAckError, reason);
    return h(m, q);
  };
}

}  // namespace

ControlState::ControlState() : captureAnswer(makeCaptureAnswer(16, 8, true)) {}

bool ControlState::refuse(uint16_t command, uint16_t* reason) {
  auto it = refusals.find(command);
  if (it == refusals.end() || it->second.second <= 0) return false;
  *reason = it->second.first;
  if (--it->second.second == 0) refusals.erase(it);
  return true;
}

// Shared by the handlers of terminal_photos.cpp.
Handler refusableHandler(uint16_t command, Handler h) {
  return refusable(command, std::move(h));
}
TermResp dataSetReply(Impl& m, Request& q) {
  return dataSetRead(m, q);
}

void addControlCommands(CommandTable& t) {
  // Accepted without effect: suspend, clock display.
  for (uint16_t c : {1022, 57}) t.add(c, [](Impl&, Request&) { return replyCode(kAckOk); });
  t.add(kCmdEnroll, refusable(kCmdEnroll, enroll));
  t.add(kCmdVerify, refusable(kCmdVerify, verify));
  t.add(kCmdCancel, refusable(kCmdCancel, [](Impl&, Request&) { return replyCode(kAckOk); }));
  t.add(kCmdQueryState, [](Impl& m, Request&) {
    TermResp r;
    r.field = m.control.deviceState;
    return r;
  });
  for (uint16_t c : {kCmdCaptureFinger, kCmdCaptureImage}) {
    t.addDataSet(c, [](const Impl& m, const uint8_t*, size_t) {
      return std::make_shared<const Bytes>(m.control.captureAnswer);
    });
    t.add(c, dataSetRead);
  }
  t.add(kCmdWriteCard, refusable(kCmdWriteCard, [](Impl& m, Request&) {
          if (m.files.lastUpload.empty()) return replyCode(kAckError, kReasonBadArgument);
          m.control.card = m.files.lastUpload;
          return replyCode(kAckOk);
        }));
  t.add(kCmdEmptyCard, refusable(kCmdEmptyCard, [](Impl& m, Request&) {
          m.control.card.clear();
          return replyCode(kAckOk);
        }));
}

// --- TerminalSim ---

void TerminalSim::refuseWithReason(uint16_t command, uint16_t reason, int count) {
  Lock lock(impl_->mu);
  impl_->control.refusals[command] = {reason, count};
}

void TerminalSim::setDeviceState(uint16_t state) {
  Lock lock(impl_->mu);
  impl_->control.deviceState = state;
}

void TerminalSim::setCaptureImage(int width, int height, bool withHead) {
  Lock lock(impl_->mu);
  impl_->control.captureAnswer = makeCaptureAnswer(width, height, withHead);
}

void TerminalSim::setCaptureAnswer(const std::vector<uint8_t>& bytes) {
  Lock lock(impl_->mu);
  impl_->control.captureAnswer = bytes;
}

std::vector<uint8_t> TerminalSim::capturePattern(int width, int height) {
  std::vector<uint8_t> p;
  if (width <= 0 || height <= 0) return p;
  p.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.push_back(static_cast<uint8_t>(x * 7 + y * 13 + 1));
  return p;
}

std::vector<uint8_t> TerminalSim::card() const {
  Lock lock(impl_->mu);
  return impl_->control.card;
}

}  // namespace ovx::sim
