// Photos, customised attendance states and voice prompts, and the
// mobile-attendance commands on the terminal side.
#include <algorithm>

#include "terminal_state.h"

namespace ovx::sim {

using namespace term;
using Impl = TerminalSim::Impl;
using Lock = std::lock_guard<std::mutex>;

namespace {

constexpr uint16_t kCmdPhotoCount = 2013;
constexpr uint16_t kCmdPhotoByName = 2014;
constexpr uint16_t kCmdClearPhotos = 2015;
constexpr uint16_t kCmdPhotoNames = 2016;
constexpr uint16_t kCmdSetState = 1703, kCmdSetVoice = 1704;
constexpr uint16_t kCmdEnableState = 1705, kCmdEnableVoice = 1706;
constexpr uint16_t kCmdDeleteState = 1707, kCmdDeleteVoice = 1708;
constexpr uint16_t kReasonNoRecord = 2;
constexpr uint16_t kReasonBadArgument = 4;
constexpr int kMaxStateIndex = 7;
constexpr int kMaxVoiceIndex = 20;
constexpr size_t kVoiceRecordSize = 32;
constexpr size_t kVoiceNameWidth = 20;

// Selector, start and end of a time-range request.
struct PhotoRange {
  uint32_t selector = 0, start = 0, end = 0;
  bool covers(const TerminalPhoto& p) const {
    return p.selector == selector && p.time >= start && p.time <= end;
  }
};

bool photoRange(const uint8_t* p, size_t n, PhotoRange* r) {
  if (n < 12) return false;
  r->selector = getU32(p);
  r->start = getU32(p + 4);
  r->end = getU32(p + 8);
  return true;
}

// The names in a range, each followed by a tab, the whole text by a zero.
SharedBytes photoNames(const Impl& m, const uint8_t* p, size_t n) {
  PhotoRange r;
  if (!photoRange(p, n, &r)) return nullptr;
  Bytes b;
  for (const auto& ph : m.control.photos)
    if (r.covers(ph)) {
      b.insert(b.end(), ph.name.begin(), ph.name.end());
      b.push_back('\t');
    }
  b.push_back(0);
  return std::make_shared<const Bytes>(std::move(b));
}

SharedBytes photoByName(const Impl& m, const uint8_t* p, size_t n) {
  const std::string name = fieldText(p, n);
  for (const auto& ph : m.control.photos)
    if (ph.name == name) return std::make_shared<const Bytes>(ph.data);
  return nullptr;
}

TermResp photoCount(Impl& m, Request& q) {
  if (q.d.size() < 4) return replyCode(kAckError, kReasonBadArgument);
  const uint32_t selector = getU32(q.d.data());
  uint32_t n = 0;
  for (const auto& ph : m.control.photos)
    if (ph.selector == selector) ++n;
  TermResp r;
  appendU32(r.data, n);
  return r;
}

TermResp clearPhotos(Impl& m, Request& q) {
  PhotoRange r;
  if (!photoRange(q.d.data(), q.d.size(), &r)) return replyCode(kAckError, kReasonBadArgument);
  auto& v = m.control.photos;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const TerminalPhoto& p) { return r.covers(p); }),
          v.end());
  return replyCode(kAckOk);
}

// States: index (u16, 0-7); set: value (u16, below 128), the word 1;
// enable: the word 0 or 1; delete: two zero bytes.
TermResp stateCommand(Impl& m, Request& q) {
  const Bytes& d = q.d;
  if (d.size() < 4) return replyCode(kAckError, kReasonBadArgument);
  const int index = getU16(d.data());
  if (index > kMaxStateIndex) return replyCode(kAckError, kReasonBadArgument);
  auto& states = m.control.states;
  switch (q.command()) {
    case kCmdSetState: {
      if (d.size() < 6 || getU16(&d[2]) >= 128 || getU16(&d[4]) != 1)
        return replyCode(kAckError, kReasonBadArgument);
      states[index].value = getU16(&d[2]);
      return replyCode(kAckOk);
    }
    case kCmdEnableState: {
      const uint16_t on = getU16(&d[2]);
      if (on > 1) return replyCode(kAckError, kReasonBadArgument);
      auto it = states.find(index);
      if (it == states.end()) return replyCode(kAckError, kReasonNoRecord);
      it->second.enabled = on == 1;
      return replyCode(kAckOk);
    }
    default:
      if (getU16(&d[2]) != 0) return replyCode(kAckError, kReasonBadArgument);
      return states.erase(index) ? replyCode(kAckOk) : replyCode(kAckError, kReasonNoRecord);
  }
}

// Voices: set: the 32-byte record (index, 8 zeros, 20-byte file name, the
// word 1); enable: index, the word 0 or 1, two zeros; delete: index, two zeros.
TermResp voiceCommand(Impl& m, Request& q) {
  const Bytes& d = q.d;
  if (d.size() < 4) return replyCode(kAckError, kReasonBadArgument);
  const int index = getU16(d.data());
  if (index > kMaxVoiceIndex) return replyCode(kAckError, kReasonBadArgument);
  auto& voices = m.control.voices;
  switch (q.command()) {
    case kCmdSetVoice: {
      if (d.size() < kVoiceRecordSize || getU16(&d[30]) != 1 || d[10 + kVoiceNameWidth - 1] != 0)
        return replyCode(kAckError, kReasonBadArgument);
      const std::string file = fieldText(&d[10], kVoiceNameWidth);
      if (file.empty()) return replyCode(kAckError, kReasonBadArgument);
      voices[index].file = file;
      return replyCode(kAckOk);
    }
    case kCmdEnableVoice: {
      if (d.size() < 6 || getU16(&d[2]) > 1) return replyCode(kAckError, kReasonBadArgument);
      auto it = voices.find(index);
      if (it == voices.end()) return replyCode(kAckError, kReasonNoRecord);
      it->second.enabled = getU16(&d[2]) == 1;
      return replyCode(kAckOk);
    }
    default:
      return voices.erase(index) ? replyCode(kAckOk) : replyCode(kAckError, kReasonNoRecord);
  }
}

// 3003-3005: the answer text as reply data.
TermResp mobileText(Impl& m, Request& q) {
  const auto it = m.control.mobileAnswers.find(q.command());
  if (it == m.control.mobileAnswers.end()) return replyCode(kAckError, kReasonNoRecord);
  TermResp r;
  r.data = it->second;
  return r;
}

SharedBytes mobileSet(uint16_t command, const Impl& m) {
  const auto it = m.control.mobileAnswers.find(command);
  if (it == m.control.mobileAnswers.end()) return nullptr;
  return std::make_shared<const Bytes>(it->second);
}

}  // namespace

void addPhotoCommands(CommandTable& t) {
  t.add(kCmdPhotoCount, refusableHandler(kCmdPhotoCount, photoCount));
  t.add(kCmdClearPhotos, refusableHandler(kCmdClearPhotos, clearPhotos));
  t.addDataSet(kCmdPhotoNames, photoNames);
  t.addDataSet(kCmdPhotoByName, photoByName);
  for (uint16_t c : {kCmdPhotoNames, kCmdPhotoByName}) t.add(c, refusableHandler(c, dataSetReply));
  for (uint16_t c : {kCmdSetState, kCmdEnableState, kCmdDeleteState})
    t.add(c, refusableHandler(c, stateCommand));
  for (uint16_t c : {kCmdSetVoice, kCmdEnableVoice, kCmdDeleteVoice})
    t.add(c, refusableHandler(c, voiceCommand));
  for (uint16_t c = 3003; c <= 3005; ++c) t.add(c, refusableHandler(c, mobileText));
  for (uint16_t c = 3006; c <= 3008; ++c) {
    t.addDataSet(c, [c](const Impl& m, const uint8_t*, size_t) { return mobileSet(c, m); });
    t.add(c, refusableHandler(c, dataSetReply));
  }
}

// --- TerminalSim ---

void TerminalSim::addPhoto(const TerminalPhoto& photo) {
  Lock lock(impl_->mu);
  impl_->control.photos.push_back(photo);
}

std::vector<TerminalPhoto> TerminalSim::photos() const {
  Lock lock(impl_->mu);
  return impl_->control.photos;
}

std::map<int, CustomState> TerminalSim::customStates() const {
  Lock lock(impl_->mu);
  return impl_->control.states;
}

std::map<int, CustomVoice> TerminalSim::customVoices() const {
  Lock lock(impl_->mu);
  return impl_->control.voices;
}

void TerminalSim::setMobileAnswer(uint16_t command, const std::vector<uint8_t>& answer) {
  Lock lock(impl_->mu);
  impl_->control.mobileAnswers[command] = answer;
}

}  // namespace ovx::sim
