// The terminal's side of device control, enrolment, image capture, the
// contactless card, photos, customised states and voices and mobile
// attendance: what it keeps for them and the refusals set by tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "terminal_codec.h"
#include "terminal_sim.h"

namespace ovx::sim {

struct ControlState {
  // Refusals with a reason in the session-id field: command -> (reason, count).
  std::map<uint16_t, std::pair<uint16_t, int>> refusals;
  uint16_t deviceState = 0;   // answered to command 64
  term::Bytes captureAnswer;  // the data set of commands 1009 and 1012
  term::Bytes card;           // the last card image written (command 76)
  std::vector<TerminalPhoto> photos;
  std::map<int, CustomState> states;
  std::map<int, CustomVoice> voices;
  std::map<uint16_t, term::Bytes> mobileAnswers;  // 3003-3008

  ControlState();
  // True (and one refusal used) when `command` is to be refused now.
  bool refuse(uint16_t command, uint16_t* reason);
};

}  // namespace ovx::sim
