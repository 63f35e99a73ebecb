// Progress of long steps on the terminal: shown only when standard error is
// a terminal, the user did not ask for quiet, and the step is large.
#pragma once

#include <stdint.h>

const uint64_t PROGRESS_THRESHOLD = 8u << 20;  // bytes of work below which nothing is shown

void ProgressStart(const char* what, uint64_t total);
void ProgressAdvance(uint64_t bytes);
// For steps that report a fraction of their own (libzip's writer).
void ProgressFraction(double fraction);
void ProgressFinish();
