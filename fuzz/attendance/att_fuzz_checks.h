// What every derived file must hold after a run, whatever the input files
// said: whole records, and fields within the values they are defined with.
#pragma once

#include <string>

namespace ovx::fuzz {

// Traps on the first violation in the derived files of `dir`.
void checkDerivedFiles(const std::string& dir);

}  // namespace ovx::fuzz
