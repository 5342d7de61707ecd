// How a terminal names its users: by user number (28-byte user records,
// the X_ functions) or, on TFT terminals, by a text id of up to 24
// characters (72-byte records, the SSR_ functions). The verbs ask once
// after connecting, or follow --ids when the user knows better than the
// terminal's platform text.
#pragma once

#include <cstddef>
#include <string>

#include <CLI/CLI.hpp>

namespace ovxctl {

constexpr size_t kMaxUserIdBytes = 24;  // the id field of the text-id records

// Adds --ids automatic|number|text to the terminal verbs.
void addIdsOption(CLI::App* term);

struct UserIds {
  bool text = false;  // text ids: the SSR_ functions
  bool tft = false;   // the terminal's platform names a TFT terminal
  int width = 0;      // the PIN width (text ids: the characters of an id the terminal gives back)
};

// Asks the open handle (X_IsTFTMachine, X_GetPINWidth: the library names
// users by their user numbers, and enumerates text ids, once it knows the
// width). Prints the error and returns its exit code on failure.
int userIds(void* handle, const std::string& what, UserIds* out);

// A user id from the command line, before connecting: 1-24 bytes, and a
// user number when --ids number is given. Prints the error and returns
// kExitUsage when it is bad.
int checkUserId(const std::string& what, const std::string& id);
// The number form of an id (1-2147483647), once the terminal is known to
// keep numbers. Prints the error and returns kExitUsage when it is not one.
int userNumber(const std::string& what, const std::string& id, int* number);
// Whether a user has that user number (X_QueryUserInfo): the library takes
// a number no user has for an internal number, so a change made by it would
// reach another user. Prints the error and returns its exit code when none
// has it.
int knownUserNumber(void* handle, const std::string& what, int number);

}  // namespace ovxctl
