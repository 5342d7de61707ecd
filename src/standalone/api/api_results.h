// Results shared by every X_ function.
#pragma once

namespace ovx {

constexpr int kApiOk = 1;
constexpr int kApiNothing = 0;       // nothing there, or refused where a function says so
constexpr int kApiNullHandle = -1;   // null, unknown or closed handle
constexpr int kApiNoAck = -2;        // not acknowledged, or a transfer failed
constexpr int kApiBadArgument = 4;
constexpr int kApiCannot = -100;     // the terminal (or this build) cannot do it

}  // namespace ovx
