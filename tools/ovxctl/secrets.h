// Keeps passwords out of everything the tool prints: connection texts are
// shown with their secret values masked, and every error line is scrubbed of
// the secrets given on the command line.
#pragma once

#include <string>

namespace ovxctl {

// True for the names whose values are passwords ("passwd", "ComPwd", ...).
bool isSecretName(const std::string& name);
// A name=value list (entries separated by "," or tabs) with secret values
// replaced by "***".
std::string masked(const std::string& text);
// Remembers the secret values found in a command-line argument.
void noteSecrets(const std::string& argument);
// `text` masked, with every remembered secret replaced by "***".
std::string scrubbed(const std::string& text);

}  // namespace ovxctl
