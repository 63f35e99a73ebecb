// The host backend's controls for a test: the machine it describes (drives,
// environment, registry, code page, injected faults), the transcript of what
// the program did, and the script of answers to its message boxes.
#include <stdio.h>

#include <string>

#include "platform/host/host_platform.h"
#include "platform/host/host_state.h"
#include "platform/platform.h"

namespace host_backend {

// A function-local static, built on first use; every control function and every Sys call in this
// backend reads and changes this one state.
HostState& State() {
  static HostState state;
  return state;
}

}  // namespace host_backend

using namespace host_backend;

namespace {

// The low four bits of style pick the button set; a set not listed is written as "other".
const char* ButtonsName(unsigned style) {
  switch (style & 0xF) {
    case MB_OK_ONLY: return "ok";
    case MB_OK_CANCEL: return "okcancel";
    case MB_ABORT_RETRY_IGNORE: return "abortretryignore";
    case MB_YES_NO_CANCEL: return "yesnocancel";
    case MB_YES_NO: return "yesno";
    default: return "other";
  }
}

const char* IconName(unsigned style) {
  switch (style & 0xF0) {
    case 0: return "none";
    case MB_ICON_ERROR: return "error";
    case MB_ICON_QUESTION: return "question";
    case 0x30: return "warning";
    case 0x40: return "information";
    default: return "other";
  }
}

// Answers 1 to 7 index the names, so 6 gives "yes"; 0 or anything out of range gives "?".
const char* AnswerName(int answer) {
  static const char* names[] = {"?", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
  return (answer >= 1 && answer <= 7) ? names[answer] : "?";
}

// Entry n answers the button set whose low four bits are n, so buttons 4 gives ANSWER_NO; a set
// beyond 4 gives ANSWER_CANCEL.
int GivingUpAnswer(unsigned style) {
  static const int answer[] = {ANSWER_OK, ANSWER_CANCEL, ANSWER_ABORT, ANSWER_CANCEL, ANSWER_NO};
  unsigned buttons = style & 0xF;
  return buttons > 4 ? ANSWER_CANCEL : answer[buttons];
}

// The second table applies only when the default-button bits (0xF00) equal MB_DEFAULT_BUTTON2:
// buttons 4 with that bit gives ANSWER_NO, without it ANSWER_YES. An unknown button set gives
// ANSWER_OK.
int DefaultAnswer(unsigned style) {
  static const int first[] = {ANSWER_OK, ANSWER_OK, ANSWER_ABORT, ANSWER_YES, ANSWER_YES};
  static const int second[] = {ANSWER_OK, ANSWER_CANCEL, ANSWER_RETRY, ANSWER_NO, ANSWER_NO};
  unsigned buttons = style & 0xF;
  if (buttons > 4) return ANSWER_OK;
  return (style & 0xF00) == MB_DEFAULT_BUTTON2 ? second[buttons] : first[buttons];
}

}  // namespace

// ---- Control -----------------------------------------------------------------

void HostReset() {
  // The folder-name cache lives outside HostState, so replacing the state would not clear it;
  // without this, listings of the last test's folders would be trusted in the next one.
  ForgetFolderNames();
  // The echo file is kept across the reset: saved, the state replaced by a fresh default, then put
  // back.
  FILE* echo = State().echo;
  State() = HostState();
  State().echo = echo;
}

void HostMapDrive(char letter, const std::string& folder, unsigned type) {
  // The letter is lowered, so 'C' and 'c' name one drive; mapping a letter again replaces the
  // earlier folder.
  State().drives[Lower(letter)] = Drive{folder, type};
}
void HostSetUncRoot(const std::string& folder) { State().uncRoot = folder; }
void HostSetModulePath(const std::string& windowsPath) { State().modulePath = windowsPath; }
void HostSetCurrentFolder(const std::string& windowsPath) { State().currentFolder = windowsPath; }
// Goes through the same drive, UNC and case-insensitive lookup as the program's own calls, without
// a status.
std::string HostPathOf(const std::string& windowsPath) { return Translate(windowsPath.c_str()); }
void HostSetEnv(const std::string& name, const std::string& value) { State().environment[name] = value; }
void HostSetCodePage(unsigned codePage) { State().codePage = codePage; }
void HostSetVersion(unsigned version) { State().version = version; }
void HostSetWindowsFolder(const std::string& windowsPath) { State().windowsFolder = windowsPath; }
void HostSetRegistryValue(const std::string& key, const std::string& value) { State().registry[key] = value; }
void HostSetShiftHeld(bool held) { State().shiftHeld = held; }
void HostSetCommandExitCode(unsigned code) { State().commandExitCode = code; }
// Queued at the back and taken from the front, one per box that is not suppressed.
void HostQueueAnswer(int answer) { State().answers.push_back(answer); }
int HostAnswersLeft() { return int(State().answers.size()); }
void HostSetBoxHook(void (*hook)(int)) { State().boxHook = hook; }
void HostSetPatience(int boxes) { State().patience = boxes; }
void HostFailAllocation(int nth) { State().allocationsToFailure = nth; }
void HostFailAllocationOfSize(size_t size) { State().failingSize = size; }
void HostSetWriteLimit(long long bytes) { State().writeLimit = bytes; }
void HostSetTickCount(long long ms) { State().tickCount = ms; }
// The flag records that a result was scripted; the result alone cannot tell that, since any value,
// 0 included, is a valid one.
void HostSetTrustResult(int32_t result) {
  State().trustScripted = true;
  State().trustResult = result;
}
void HostQueueRandom(uint32_t value) { State().randomValues.push_back(value); }
void HostSetExitPoint(jmp_buf* point) { State().exitPoint = point; }
const std::vector<std::string>& HostTranscript() { return State().transcript; }
void HostSetEcho(FILE* echo) { State().echo = echo; }

// Tries each answer from 1 to 7 against its name; "?" and unknown names give 0.
int HostAnswerNamed(const std::string& name) {
  for (int a = 1; a <= 7; a++)
    if (name == AnswerName(a)) return a;
  return 0;
}

void HostRecord(const std::string& line) {
  State().transcript.push_back(line);
  // Each line is flushed as it is written, so the echo holds every line recorded so far.
  if (State().echo) {
    fprintf(State().echo, "%s\n", line.c_str());
    fflush(State().echo);
  }
}

// A null text is quoted as "". Example: a, newline, b, quote, c becomes "a\nb\"c".
std::string HostQuote(const char* text) {
  std::string out = "\"";
  for (const char* p = text ? text : ""; *p; p++) {
    if (*p == '\n') out += "\\n";
    else if (*p == '"' || *p == '\\') out += std::string("\\") + *p;
    else out += *p;
  }
  return out + "\"";
}

// ---- Message boxes -------------------------------------------------------------

int SysMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned style) {
  HostState& s = State();
  // Counted before the suppression check, so suppressed boxes take numbers too, and patience
  // compares against that count.
  int number = ++s.boxCount;
  std::string line = "box caption=" + HostQuote(caption) + " text=" + HostQuote(text) +
                     " buttons=" + ButtonsName(style) + " icon=" + IconName(style) +
                     " owner=" + (owner ? "main" : "none");
  if (style & MB_TASK_MODAL) line += " taskmodal";
  if (s.boxesSuppressed) {
    // Recorded, so that a test sees the box that silent mode kept back.
    HostRecord(line + " -> suppressed");
    // A suppressed box neither calls the hook nor uses a queued answer; it returns 0, which no
    // answer name matches.
    return 0;
  }
  // The hook runs before an answer is chosen or the line recorded, so it can still queue an answer
  // for this very box.
  if (s.boxHook) s.boxHook(number);
  int answer;
  // A queued answer always comes first; with patience 3 and none queued, boxes 1 to 3 take their
  // default and box 4 onward gives up.
  if (!s.answers.empty()) {
    answer = s.answers.front();
    s.answers.pop_front();
    line += std::string(" -> ") + AnswerName(answer);
  } else if (s.patience && number > s.patience) {
    answer = GivingUpAnswer(style);
    line += std::string(" -> ") + AnswerName(answer) + " (giving up)";
  } else {
    answer = DefaultAnswer(style);
    line += std::string(" -> ") + AnswerName(answer) + " (default)";
  }
  HostRecord(line);
  return answer;
}

void SysSuppressMessageBoxes() { State().boxesSuppressed = true; }
