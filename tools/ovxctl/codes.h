// Names of the panel client's result codes, for one-line error reports.
#pragma once

#include <string>

namespace ovxctl {

// The code's name from the session layer's error table, or a short
// description for the codes the table leaves unnamed; empty when unknown.
std::string panelCodeName(int code);

// "<what> failed: <code> <name> (<function>)".
std::string failureLine(const std::string& what, const char* function, int code);

}  // namespace ovxctl
