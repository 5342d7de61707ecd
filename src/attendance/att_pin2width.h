// Width of user-number texts in the reports: 5 until the terminal reports
// another (the terminal API sets it). Also decides whether user lists are
// sorted by number.
#pragma once

namespace ovx::att {

void setPin2Width(int width);
int pin2Width();

}  // namespace ovx::att
