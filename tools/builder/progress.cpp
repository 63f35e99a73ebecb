// Terminal progress line, redrawn at most a few times a second.
#include "progress.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "build_error.h"

namespace {

const double REDRAW_SECONDS = 0.2;

// Set only by ProgressStart. While it is false, ProgressAdvance and ProgressFraction draw nothing,
// so callers may report progress without checking.
bool shown = false;
const char* stepName = "";
uint64_t stepTotal = 0;
uint64_t stepDone = 0;
// Monotonic seconds of the last draw. Unforced draws within REDRAW_SECONDS of it are skipped, so a
// step reporting many small chunks pays one clock read per call.
double lastDrawn = 0;

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void Draw(double fraction, bool force) {
  double now = Now();
  // Start and finish force a draw, so 0% and 100% always appear even within the redraw interval.
  if (!force && now - lastDrawn < REDRAW_SECONDS) return;
  lastDrawn = now;
  // Work can overshoot the total given, e.g. 9 MiB done of 8 MiB would read 112%, so the fraction
  // is clamped.
  if (fraction > 1) fraction = 1;
  fprintf(stderr, "\rzsfx-build: %s %3d%%", stepName, int(fraction * 100));
  fflush(stderr);
}

}  // namespace

void ProgressStart(const char* what, uint64_t total) {
  // Ends any step still shown with 100% and a newline, so the new step starts on its own line.
  ProgressFinish();
  stepName = what;
  stepTotal = total;
  stepDone = 0;
  shown = !QuietMode && total >= PROGRESS_THRESHOLD && isatty(STDERR_FILENO);
  if (shown) Draw(0, true);
}

void ProgressAdvance(uint64_t bytes) {
  stepDone += bytes;
  if (shown && stepTotal) Draw(double(stepDone) / double(stepTotal), false);
}

void ProgressFraction(double fraction) {
  if (shown) Draw(fraction, false);
}

void ProgressFinish() {
  if (shown) {
    Draw(1, true);
    fputc('\n', stderr);
  }
  shown = false;
}
