// A fatal error of the binding's load: the text goes to the log at fatal
// priority with its condition, then the process aborts.
#pragma once

namespace ovx {

[[noreturn]] void fatalLoadError(const char* condition, const char* text);

}  // namespace ovx
