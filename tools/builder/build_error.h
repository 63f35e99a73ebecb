// How the builder refuses: every check that fails throws a BuildError whose
// text names what was refused and why, and whose exit status says what kind
// of failure it is; main prints the text and exits with the status.
// Warnings go to standard error unless the user asked for quiet.
#pragma once

#include <stdexcept>
#include <string>

// The builder's exit status, documented in docs/builder.md: stable, one
// value for each kind of failure, so that a script can tell a mistyped
// command from an archive the extractor cannot carry.
enum class ExitStatus {
  Built = 0,       // the self-extractor (or set) is written; also --help and --version
  Refused = 1,     // the input archive, an entry or the template is refused
  Usage = 2,       // the command line: an unknown option, a missing or bad value, options that exclude each other
  Unreadable = 3,  // an input (INPUT, the template, the password file) is missing or cannot be read
  Unwritable = 4,  // the output (or a temporary file) cannot be created or written
  Failed = 5,      // the builder itself failed: no memory, a library failure, an internal error
};

struct BuildError : std::runtime_error {
  explicit BuildError(const std::string& message, ExitStatus kind = ExitStatus::Refused)
      : std::runtime_error(message), status(kind) {}
  ExitStatus status;
};

// The other kinds, named where they are thrown.
struct UsageError : BuildError {
  explicit UsageError(const std::string& message) : BuildError(message, ExitStatus::Usage) {}
};
struct ReadError : BuildError {
  explicit ReadError(const std::string& message) : BuildError(message, ExitStatus::Unreadable) {}
};
struct WriteError : BuildError {
  explicit WriteError(const std::string& message) : BuildError(message, ExitStatus::Unwritable) {}
};
struct InternalError : BuildError {
  explicit InternalError(const std::string& message) : BuildError(message, ExitStatus::Failed) {}
};

extern bool QuietMode;    // -q: no warnings, no progress
extern bool VerboseMode;  // -v: the layout of what was written

void Warn(const std::string& message);
void Note(const std::string& message);  // printed only with -v
