// How the builder refuses: every check that fails throws a BuildError whose
// text names what was refused and why; main prints it and exits non-zero.
// Warnings go to standard error unless the user asked for quiet.
#pragma once

#include <stdexcept>
#include <string>

struct BuildError : std::runtime_error {
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

extern bool QuietMode;    // -q: no warnings, no progress
extern bool VerboseMode;  // -v: the layout of what was written

void Warn(const std::string& message);
void Note(const std::string& message);  // printed only with -v
