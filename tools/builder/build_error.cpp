// Warnings and verbose notes of zsfx-build, on standard error.
#include "build_error.h"

#include <stdio.h>

bool QuietMode = false;
bool VerboseMode = false;

void Warn(const std::string& message) {
  if (!QuietMode) fprintf(stderr, "zsfx-build: warning: %s\n", message.c_str());
}

void Note(const std::string& message) {
  if (VerboseMode && !QuietMode) fprintf(stderr, "zsfx-build: %s\n", message.c_str());
}
