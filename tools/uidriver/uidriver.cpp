// uidriver: drives a Windows program through its real windows, for the
// end-to-end tests that run under Wine.
//
// It reads a script (one command per line, see COMMANDS below), starts the
// program, waits for its top-level windows (dialogs and message boxes),
// prints what each shows and acts on it the way a user would: pressing
// buttons, typing, ticking boxes, pressing keys and clicking. Every wait has a
// deadline, so a window that never comes (or never goes) fails the test with
// a dump of what was on the screen instead of hanging the suite.
//
// Input reaches the program through its message queue (posted clicks and key
// strokes), never by calling into it, so the program's own message pump sees
// exactly what a user's input would give it. Texts, check marks and icons
// are read by messages sent to the program, asked again while it is too
// busy to answer (a loaded machine, a run in progress) until the deadline.
//
// Nothing waits for a fixed time: a window found by "wait" is read once it
// has settled (its thread back at its queue since it was found, nothing of
// it left to paint), a box's icon once its pixels are on the screen, a
// button pressed once it is enabled, and every such wait has the deadline.
// So the transcript is the same on a loaded machine as on an idle one.
//
// Output, one line per event, texts quoted with \n, \t, \" and \\ escaped
// and every other byte outside printable ASCII as \xNN:
//   box caption="..." text="..." buttons=yes,no default=no icon=question
//   window caption="..." class=#32770
//     static 101 "..." [hidden] [disabled]
//     button 1 "&Unzip" [default] ...
//     check 102 "&Overwrite..." on|off
//     edit 106 "C:\\out"          (password edits print their length only)
//     control 201 class=Meter
//   exit 0
// Failures are reported on stdout as "error: ..." followed by a dump of the
// program's windows; the exit status is then 2.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const int DEFAULT_DEADLINE_MS = 20000;
const int POLL_INTERVAL_MS = 50;
const int UNSEEN_POLL_MS = 5;
const int MESSAGE_TIMEOUT_MS = 3000;
const int TEXT_CAPACITY = 4096;
const int CLASS_CAPACITY = 64;
const int ICON_SIZE = 32;
// A message box's icon counts as recognised when at least this share (in
// percent) of its pixels equals a rendering of the candidate system icon.
const int ICON_MATCH_PERCENT = 90;

const int EXIT_SCRIPT_DONE = 0;
const int EXIT_USAGE = 1;
const int EXIT_FAILED = 2;

PROCESS_INFORMATION program;  // the program under test
bool programStarted = false;
HWND currentWindow = nullptr;
std::vector<HWND> printedWindows;  // every top-level window printed so far
int deadlineMs = DEFAULT_DEADLINE_MS;
int scriptLine = 0;

// ---- Output ----------------------------------------------------------------

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char hex[8];
          snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void Print(const std::string& line) {
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

// ---- Deadlines --------------------------------------------------------------------

bool dumping = false;  // Fail is printing the windows: one look each, no waiting

[[noreturn]] void Fail(const std::string& why);

// Polls until ready() holds; false when the deadline passes first.
template <typename Ready>
bool WaitUntil(Ready ready) {
  DWORD start = GetTickCount();
  for (;;) {
    if (ready()) return true;
    if (static_cast<int>(GetTickCount() - start) >= deadlineMs) return false;
    Sleep(POLL_INTERVAL_MS);
  }
}

// ---- Reading windows ----------------------------------------------------------

// Sends a message that asks the program for something and gives its
// answer; false when the window has gone. The program's GUI thread answers
// only when it next looks at its queue, which on a loaded machine, or while
// a run holds the thread, can take longer than one try's
// MESSAGE_TIMEOUT_MS: the message is then sent again until the deadline,
// and the script fails there rather than go on with an answer the program
// never gave (an empty text, a box unticked, no icon).
bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
  DWORD start = GetTickCount();
  for (;;) {
    DWORD_PTR result = 0;
    if (SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, MESSAGE_TIMEOUT_MS,
                            &result)) {
      *answer = static_cast<LRESULT>(result);
      return true;
    }
    if (!IsWindow(window) || dumping) return false;
    if (static_cast<int>(GetTickCount() - start) >= deadlineMs)
      Fail("the program did not answer before the deadline");
    Sleep(POLL_INTERVAL_MS);
  }
}

// The answer, or 0 when the window has gone.
LRESULT SendForAnswer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  return Ask(window, message, wParam, lParam, &answer) ? answer : 0;
}

std::string WindowText(HWND window) {
  char buffer[TEXT_CAPACITY] = "";
  LRESULT length = 0;
  if (Ask(window, WM_GETTEXT, TEXT_CAPACITY, reinterpret_cast<LPARAM>(buffer), &length)) {
    buffer[length < TEXT_CAPACITY ? length : TEXT_CAPACITY - 1] = '\0';
    return buffer;
  }
  GetWindowTextA(window, buffer, TEXT_CAPACITY);
  return buffer;
}

std::string ClassName(HWND window) {
  char name[CLASS_CAPACITY] = "";
  GetClassNameA(window, name, CLASS_CAPACITY);
  return name;
}

bool IsClass(HWND window, const char* name) {
  return lstrcmpiA(ClassName(window).c_str(), name) == 0;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

BOOL CALLBACK CollectProgramWindow(HWND window, LPARAM list) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == program.dwProcessId && IsWindowVisible(window))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// Visible top-level windows of the program, topmost first.
std::vector<HWND> ProgramWindows() {
  std::vector<HWND> windows;
  if (programStarted) EnumWindows(CollectProgramWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

LONG Style(HWND window) { return GetWindowLongA(window, GWL_STYLE); }

bool IsCheckBox(HWND control) {
  LONG kind = Style(control) & BS_TYPEMASK;
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
         kind == BS_AUTO3STATE || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

// Message boxes are dialogs whose text is a static with id 0xFFFF.
HWND MessageBoxText(HWND window) {
  if (!IsClass(window, "#32770")) return nullptr;
  for (HWND child : Children(window))
    if (GetDlgCtrlID(child) == 0xFFFF && IsClass(child, "Static")) return child;
  return nullptr;
}

BOOL CALLBACK NoteUnpainted(HWND child, LPARAM painted) {
  if (GetUpdateRect(child, nullptr, FALSE)) *reinterpret_cast<bool*>(painted) = false;
  return TRUE;
}

// Neither the window nor any control of it has anything left to paint.
bool Painted(HWND window) {
  bool painted = !GetUpdateRect(window, nullptr, FALSE);
  EnumChildWindows(window, NoteUnpainted, reinterpret_cast<LPARAM>(&painted));
  return painted;
}

// A window is read once it has settled: its thread has come back to its
// queue since this was asked (a sent message is answered only there), and
// nothing of it is left to paint. Until then it can show a state half-way
// between two: when a box is answered its owner is enabled again before
// the code that showed the box goes on (enabling a button, changing the
// default, putting the focus back), and a box just shown may not have
// drawn itself yet.
bool Settled(HWND window) {
  LRESULT ignored = 0;
  return Ask(window, WM_NULL, 0, 0, &ignored) && Painted(window);
}

// ---- Message-box icons ------------------------------------------------------
// The icon's handle belongs to the other process, so it cannot be inspected
// here; instead the pixels on the screen are compared with this process's own
// rendering of each system icon on the same background.

struct Capture {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;
};

Capture MakeCapture(HDC screen) {
  Capture capture;
  capture.dc = CreateCompatibleDC(screen);
  capture.bitmap = CreateCompatibleBitmap(screen, ICON_SIZE, ICON_SIZE);
  capture.previous = SelectObject(capture.dc, capture.bitmap);
  return capture;
}

void FreeCapture(Capture& capture) {
  SelectObject(capture.dc, capture.previous);
  DeleteObject(capture.bitmap);
  DeleteDC(capture.dc);
}

std::string IconNameOnce(HWND box) {
  HWND icon = nullptr;
  for (HWND child : Children(box))
    if (IsClass(child, "Static") && (Style(child) & SS_TYPEMASK) == SS_ICON) icon = child;
  if (!icon || !IsWindowVisible(icon) || !SendForAnswer(icon, STM_GETICON, 0, 0)) return "none";

  RECT rect;
  GetWindowRect(icon, &rect);
  HDC screen = GetDC(nullptr);
  Capture shown = MakeCapture(screen);
  BitBlt(shown.dc, 0, 0, ICON_SIZE, ICON_SIZE, screen, rect.left, rect.top, SRCCOPY);
  COLORREF background = GetPixel(shown.dc, 0, 0);

  struct Candidate {
    const char* name;
    LPCSTR id;
  };
  const Candidate candidates[] = {{"error", IDI_HAND},
                                  {"question", IDI_QUESTION},
                                  {"warning", IDI_EXCLAMATION},
                                  {"information", IDI_ASTERISK}};
  std::string best = "unknown";
  int bestMatches = ICON_SIZE * ICON_SIZE * ICON_MATCH_PERCENT / 100;
  for (const Candidate& candidate : candidates) {
    Capture drawn = MakeCapture(screen);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all = {0, 0, ICON_SIZE, ICON_SIZE};
    FillRect(drawn.dc, &all, brush);
    DeleteObject(brush);
    DrawIconEx(drawn.dc, 0, 0, LoadIconA(nullptr, candidate.id), ICON_SIZE, ICON_SIZE, 0,
               nullptr, DI_NORMAL);
    int matches = 0;
    for (int y = 0; y < ICON_SIZE; y++)
      for (int x = 0; x < ICON_SIZE; x++)
        if (GetPixel(drawn.dc, x, y) == GetPixel(shown.dc, x, y)) matches++;
    FreeCapture(drawn);
    if (matches > bestMatches) {
      bestMatches = matches;
      best = candidate.name;
    }
  }
  FreeCapture(shown);
  ReleaseDC(nullptr, screen);
  return best;
}

// The box has painted itself before it is printed (it settled), but what
// it painted reaches the screen only as its thread next waits for input:
// an icon that matches none is looked at again, until the deadline, before
// it counts as unknown.
std::string IconName(HWND box) {
  std::string name = IconNameOnce(box);
  if (name != "unknown" || dumping) return name;
  WaitUntil([&] {
    name = IconNameOnce(box);
    return name != "unknown";
  });
  return name;
}

// ---- Printing windows -------------------------------------------------------------

const char* ButtonName(int id) {
  switch (id) {
    case IDOK: return "ok";
    case IDCANCEL: return "cancel";
    case IDABORT: return "abort";
    case IDRETRY: return "retry";
    case IDIGNORE: return "ignore";
    case IDYES: return "yes";
    case IDNO: return "no";
    default: return nullptr;
  }
}

void PrintMessageBox(HWND box, HWND text) {
  std::string buttons;
  std::string defaultButton;
  for (HWND child : Children(box)) {
    if (!IsClass(child, "Button") || !IsWindowVisible(child)) continue;
    const char* name = ButtonName(GetDlgCtrlID(child));
    if (!name) name = "?";
    if (!buttons.empty()) buttons += ",";
    buttons += name;
    if ((Style(child) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) defaultButton = name;
  }
  std::string line = "box caption=" + Quote(WindowText(box)) + " text=" + Quote(WindowText(text)) +
                     " buttons=" + buttons;
  if (!defaultButton.empty()) line += " default=" + defaultButton;
  line += " icon=" + IconName(box);
  Print(line);
}

void PrintControl(HWND control) {
  int id = GetDlgCtrlID(control);
  std::string cls = ClassName(control);
  LONG style = Style(control);
  char idText[16];
  snprintf(idText, sizeof idText, "%d", id);
  std::string line = "  ";
  if (lstrcmpiA(cls.c_str(), "Static") == 0) {
    line += std::string("static ") + idText + " " + Quote(WindowText(control));
  } else if (lstrcmpiA(cls.c_str(), "Edit") == 0) {
    if (style & ES_PASSWORD) {
      char length[32];
      snprintf(length, sizeof length, " password length=%d",
               static_cast<int>(SendForAnswer(control, WM_GETTEXTLENGTH, 0, 0)));
      line += std::string("edit ") + idText + length;
    } else {
      line += std::string("edit ") + idText + " " + Quote(WindowText(control));
    }
  } else if (lstrcmpiA(cls.c_str(), "Button") == 0 && IsCheckBox(control)) {
    bool on = SendForAnswer(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    line += std::string("check ") + idText + " " + Quote(WindowText(control)) + (on ? " on" : " off");
  } else if (lstrcmpiA(cls.c_str(), "Button") == 0) {
    line += std::string("button ") + idText + " " + Quote(WindowText(control));
    if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) line += " default";
  } else {
    line += std::string("control ") + idText + " class=" + cls;
  }
  if (!IsWindowVisible(control)) line += " hidden";
  if (!IsWindowEnabled(control)) line += " disabled";
  Print(line);
}

void PrintWindow(HWND window) {
  if (HWND text = MessageBoxText(window)) {
    PrintMessageBox(window, text);
  } else {
    std::string line = "window caption=" + Quote(WindowText(window)) + " class=" + ClassName(window);
    if (!IsWindowEnabled(window)) line += " disabled";
    Print(line);
    for (HWND child : Children(window)) PrintControl(child);
  }
  for (HWND seen : printedWindows)
    if (seen == window) return;
  printedWindows.push_back(window);
}

// ---- Failing ------------------------------------------------------------------------

void EndProgram() {
  if (!programStarted) return;
  if (WaitForSingleObject(program.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(program.hProcess, 1);
    WaitForSingleObject(program.hProcess, MESSAGE_TIMEOUT_MS);
  }
}

[[noreturn]] void Fail(const std::string& why) {
  char where[32];
  snprintf(where, sizeof where, " (script line %d)", scriptLine);
  Print("error: " + why + where);
  dumping = true;
  for (HWND window : ProgramWindows()) PrintWindow(window);
  EndProgram();
  exit(EXIT_FAILED);
}

// ---- Script words ---------------------------------------------------------------------

// Splits a line into words: blanks separate, double quotes group, and inside
// quotes \n, \t, \" and \\ stand for themselves. A '#' at the start of a word
// outside quotes begins a comment unless a digit follows (#101 is an id).
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i >= line.size()) break;
    if (line[i] == '#' && !(i + 1 < line.size() && isdigit(static_cast<unsigned char>(line[i + 1]))))
      break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      if (line[i] != '"') {
        word += line[i++];
        continue;
      }
      for (i++; i < line.size() && line[i] != '"'; i++) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          char next = line[++i];
          word += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
          word += line[i];
        }
      }
      if (i < line.size()) i++;  // the closing quote
    }
    words.push_back(word);
  }
  return words;
}

// "#101" names a control by id; anything else is a label.
bool ParseId(const std::string& word, int* id) {
  if (word.size() < 2 || word[0] != '#') return false;
  char* end = nullptr;
  long value = strtol(word.c_str() + 1, &end, 0);
  if (*end) return false;
  *id = static_cast<int>(value);
  return true;
}

std::string WithoutAmpersands(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '&' && i + 1 < text.size()) i++;
    out += text[i];
  }
  return out;
}

void RequireCurrent() {
  if (!currentWindow || !IsWindow(currentWindow)) Fail("no current window (use wait first)");
}

// A control of the current window by "#id" or by its label, compared as
// written or without its '&' marks.
HWND FindControl(const std::string& word) {
  RequireCurrent();
  int id = 0;
  bool byId = ParseId(word, &id);
  for (HWND child : Children(currentWindow)) {
    if (byId) {
      if (GetDlgCtrlID(child) == id) return child;
      continue;
    }
    std::string text = WindowText(child);
    if (text == word || WithoutAmpersands(text) == word) return child;
  }
  Fail("no control " + Quote(word) + " in the current window");
}

// ---- Waiting ------------------------------------------------------------------------------

struct WindowFilter {
  std::string caption;  // exact, when given
  std::string text;     // contained in the caption or in a control's text
  bool hasCaption = false;
  bool hasText = false;
  bool onlyNew = false;
  bool quiet = false;  // make it current without printing it
  bool evenDisabled = false;  // also while a box of its own is up
};

bool Matches(HWND window, const WindowFilter& filter) {
  if (!filter.evenDisabled && !IsWindowEnabled(window)) return false;  // a modal box of its own is up
  if (filter.onlyNew)
    for (HWND seen : printedWindows)
      if (seen == window) return false;
  if (filter.hasCaption && WindowText(window) != filter.caption) return false;
  if (!filter.hasText) return true;
  if (WindowText(window).find(filter.text) != std::string::npos) return true;
  for (HWND child : Children(window))
    if (WindowText(child).find(filter.text) != std::string::npos) return true;
  return false;
}

bool ProgramEnded() {
  return programStarted && WaitForSingleObject(program.hProcess, 0) == WAIT_OBJECT_0;
}

// ---- Input -----------------------------------------------------------------------------

// Posts go out at once, or, while a press gathers the input that follows
// it, are held and then posted together right behind the press.
struct HeldPost {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<HeldPost> heldPosts;
bool holdingPosts = false;

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (holdingPosts) {
    heldPosts.push_back({window, message, wParam, lParam});
  } else {
    PostMessageA(window, message, wParam, lParam);
  }
}

void PostClick(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  LPARAM point = MAKELPARAM(client.right / 2, client.bottom / 2);
  Post(window, WM_LBUTTONDOWN, MK_LBUTTON, point);
  Post(window, WM_LBUTTONUP, 0, point);
}

struct KeyName {
  const char* name;
  UINT key;
};
const KeyName KEY_NAMES[] = {{"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"space", VK_SPACE},
                             {"tab", VK_TAB},      {"shift", VK_SHIFT},   {"f10", VK_F10}};

UINT ParseKey(const std::string& word) {
  for (const KeyName& key : KEY_NAMES)
    if (lstrcmpiA(word.c_str(), key.name) == 0) return key.key;
  if (word.size() == 1 && isalnum(static_cast<unsigned char>(word[0])))
    return static_cast<UINT>(toupper(static_cast<unsigned char>(word[0])));
  Fail("unknown key " + Quote(word));
}

// The window that has the keyboard focus in the program's GUI thread.
HWND FocusWindow() {
  GUITHREADINFO info;
  info.cbSize = sizeof info;
  DWORD thread = GetWindowThreadProcessId(currentWindow, nullptr);
  if (GetGUIThreadInfo(thread, &info) && info.hwndFocus) return info.hwndFocus;
  return currentWindow;
}

void PostKey(HWND target, UINT key) {
  UINT scan = MapVirtualKeyA(key, 0);
  Post(target, WM_KEYDOWN, key, 1 | (scan << 16));
  Post(target, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
}

// ---- Commands ------------------------------------------------------------------------------

// Each command's handler gets the line's words (the command's name first)
// and the rest of the line after the name, as it stands.
typedef std::vector<std::string> Words;

void CommandStart(const Words&, const std::string& commandLine) {
  if (programStarted) Fail("the program was started already");
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  std::vector<char> writable(commandLine.begin(), commandLine.end());
  writable.push_back('\0');
  if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &program))
    Fail("cannot start " + Quote(commandLine));
  programStarted = true;
  Print("started " + Quote(commandLine));
}

void CommandWait(const Words& words, const std::string&) {
  WindowFilter filter;
  for (size_t i = 1; i < words.size(); i++) {
    const std::string& word = words[i];
    if (word.compare(0, 8, "caption=") == 0) {
      filter.caption = word.substr(8);
      filter.hasCaption = true;
    } else if (word.compare(0, 5, "text=") == 0) {
      filter.text = word.substr(5);
      filter.hasText = true;
    } else if (word == "new") {
      filter.onlyNew = true;
    } else if (word == "quiet") {
      filter.quiet = true;
    } else if (word == "disabled") {
      filter.evenDisabled = true;
    } else {
      Fail("wait takes caption=TEXT, text=TEXT, new, quiet and disabled, not " + Quote(word));
    }
  }
  // A window that matches is taken once it has settled and still matches
  // then (its thread may have gone on to disable it again, for a box).
  HWND found = nullptr;
  bool ok = WaitUntil([&] {
    for (HWND window : ProgramWindows())
      if (Matches(window, filter) && Settled(window) && Matches(window, filter)) {
        found = window;
        return true;
      }
    return ProgramEnded();
  });
  if (!found) Fail(ok ? "the program ended while waiting for a window" : "no such window before the deadline");
  currentWindow = found;
  if (filter.quiet) {
    printedWindows.push_back(found);
  } else {
    PrintWindow(found);
  }
}

void CommandWaitGone(const Words&, const std::string&) {
  RequireCurrent();
  HWND window = currentWindow;
  if (!WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }))
    Fail("the current window is still there after the deadline");
  currentWindow = nullptr;
  Print("gone");
}

// With unseen, any visible window of the program met while waiting fails
// the script (a box waits for an answer, so it cannot slip by between two
// looks).
void CommandWaitExit(const Words& words, const std::string&) {
  if (!programStarted) Fail("nothing started");
  bool unseen = words.size() > 1 && words[1] == "unseen";
  if (words.size() > 1 && !unseen) Fail("wait-exit takes only unseen");
  if (!WaitUntil([&] {
        // Looked for every few milliseconds, between the usual polls: a
        // window shown only for a moment is still caught.
        for (int look = 0; unseen && look < POLL_INTERVAL_MS / UNSEEN_POLL_MS; look++) {
          if (!ProgramWindows().empty()) Fail("the program showed a window");
          if (ProgramEnded()) break;
          Sleep(UNSEEN_POLL_MS);
        }
        return ProgramEnded();
      }))
    Fail("the program is still running after the deadline");
  DWORD code = 0;
  GetExitCodeProcess(program.hProcess, &code);
  char line[32];
  snprintf(line, sizeof line, "exit %lu", static_cast<unsigned long>(code));
  Print(line);
  CloseHandle(program.hThread);
  CloseHandle(program.hProcess);
  programStarted = false;
}

// Waits until a control of the current window is visible, or (with "text=")
// until its text contains the given text.
void CommandWaitControl(const Words& words, const std::string&) {
  if (words.size() < 3) Fail("wait-control takes #ID and visible, hidden or text=TEXT");
  HWND control = FindControl(words[1]);
  const std::string& what = words[2];
  bool ok;
  if (what == "visible") {
    ok = WaitUntil([&] { return IsWindowVisible(control) != FALSE; });
  } else if (what == "hidden") {
    ok = WaitUntil([&] { return !IsWindowVisible(control); });
  } else if (what.compare(0, 5, "text=") == 0) {
    std::string text = what.substr(5);
    ok = WaitUntil([&] { return WindowText(control).find(text) != std::string::npos; });
  } else {
    Fail("wait-control takes visible, hidden or text=TEXT, not " + Quote(what));
  }
  if (!ok) Fail("control " + words[1] + " is not " + what + " before the deadline");
  PrintControl(control);
}

void RunWords(const Words& words, const std::string& rest);

// press LABEL [and COMMAND]: with "and", the input that COMMAND posts (a
// click, key or close) is aimed first and then posted right behind the
// press, so that it is already queued when the press starts work that
// holds the thread (an extraction can be over before a separate command
// could post its input).
void CommandPress(const Words& words, const std::string&) {
  const std::string& word = words[1];
  HWND button = FindControl(word);
  // The program may enable or show it a moment after the window settled
  // (a dialog a box was shown from goes on after the box).
  if (!WaitUntil([&] { return IsWindowEnabled(button) && IsWindowVisible(button); })) {
    if (!IsWindowEnabled(button)) Fail("button " + Quote(word) + " is disabled");
    Fail("button " + Quote(word) + " is hidden");
  }
  bool then = words.size() > 2;
  if (then && (words[2] != "and" || words.size() < 4 ||
               (words[3] != "click" && words[3] != "key" && words[3] != "close")))
    Fail("press LABEL takes \"and click ...\", \"and key ...\" or \"and close ...\"");
  heldPosts.clear();
  holdingPosts = then;
  Post(button, BM_CLICK, 0, 0);
  Print("pressed " + Quote(word));
  if (then) {
    RunWords(Words(words.begin() + 3, words.end()), std::string());
  }
  holdingPosts = false;
  for (const HeldPost& post : heldPosts) PostMessageA(post.window, post.message, post.wParam, post.lParam);
  heldPosts.clear();
}

// Returns once the thread that owns the edit field has handled everything
// posted to it before. A sent message is served before anything posted, so
// a text sent right after a posted press could reach the field before the
// press is handled ("press OK" then "type #402 ..." would press OK with the
// new text in the field). Posted messages are taken in order, so a change
// of the field's length limit posted now is seen only after them; the limit
// is then put back as it was.
void LetPostsLand(HWND edit) {
  LRESULT limit = SendForAnswer(edit, EM_GETLIMITTEXT, 0, 0);
  if (limit <= 0) return;  // not an edit field, or gone
  const LRESULT marker = limit == 1 ? 2 : 1;
  for (LRESULT want : {marker, limit}) {
    PostMessageA(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(want), 0);
    bool landed = WaitUntil(
        [&] { return !IsWindow(edit) || SendForAnswer(edit, EM_GETLIMITTEXT, 0, 0) == want; });
    if (!landed) Fail("the program did not take its input before the deadline");
  }
}

void CommandType(const Words& words, const std::string&) {
  const std::string& word = words[1];
  const std::string& text = words[2];
  HWND edit = FindControl(word);
  LetPostsLand(edit);
  LRESULT set = 0;
  if (!Ask(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &set) || !set)
    Fail("cannot set the text of " + word);
  bool password = (Style(edit) & ES_PASSWORD) != 0;
  Print("typed " + word + " " + (password ? std::string("(password)") : Quote(text)));
}

void CommandCheck(const Words& words, const std::string&) {
  const std::string& word = words[1];
  const std::string& state = words[2];
  HWND box = FindControl(word);
  bool want = state == "on";
  if (!want && state != "off") Fail("check takes on or off");
  bool on = SendForAnswer(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (on != want) PostMessageA(box, BM_CLICK, 0, 0);
  if (!WaitUntil([&] { return (SendForAnswer(box, BM_GETCHECK, 0, 0) == BST_CHECKED) == want; }))
    Fail("check box " + word + " did not change");
  Print("checked " + word + " " + state);
}

void CommandClick(const Words& words, const std::string&) {
  RequireCurrent();
  HWND target = words.size() > 1 ? FindControl(words[1]) : currentWindow;
  PostClick(target);
  Print("clicked " + (words.size() > 1 ? words[1] : std::string("window")));
}

void CommandKey(const Words& words, const std::string&) {
  RequireCurrent();
  if (words.size() < 2) Fail("key takes a key name");
  UINT key = ParseKey(words[1]);
  HWND target = words.size() > 2 ? FindControl(words[2]) : FocusWindow();
  PostKey(target, key);
  Print("key " + words[1]);
}

// Asks the current window to close the ways a user can: "system" (the
// default) posts the SC_CLOSE system command that the caption's close box,
// the window menu and the taskbar send; "alt-f4" posts the Alt+F4 key stroke,
// which the window's default processing turns into SC_CLOSE; "message"
// posts WM_CLOSE.
void CommandClose(const Words& words, const std::string&) {
  RequireCurrent();
  std::string how = words.size() > 1 ? words[1] : "system";
  if (how == "system") {
    Post(currentWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (how == "alt-f4") {
    UINT scan = MapVirtualKeyA(VK_F4, 0);
    LPARAM altDown = static_cast<LPARAM>(KF_ALTDOWN) << 16;
    Post(currentWindow, WM_SYSKEYDOWN, VK_F4, 1 | (scan << 16) | altDown);
    Post(currentWindow, WM_SYSKEYUP, VK_F4, 1 | (scan << 16) | altDown | 0xC0000000u);
  } else if (how == "message") {
    Post(currentWindow, WM_CLOSE, 0, 0);
  } else {
    Fail("close takes system, alt-f4 or message, not " + Quote(how));
  }
  Print("close " + how);
}

// Holds a key down (or lets it go) as the program's GetKeyState sees it:
// the driver shares the program's input state for a moment and sets the
// key there, so that a press that follows finds it held.
void HoldKey(const Words& words, bool down) {
  if (words.size() < 2) Fail(words[0] + " takes a key name");
  RequireCurrent();
  UINT key = ParseKey(words[1]);
  DWORD self = GetCurrentThreadId();
  DWORD target = GetWindowThreadProcessId(currentWindow, nullptr);
  if (!AttachThreadInput(self, target, TRUE)) Fail("cannot share the program's input state");
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[key] = down ? 0x80 : 0;
  SetKeyboardState(keys);
  bool set = ((GetKeyState(static_cast<int>(key)) & 0x8000) != 0) == down;
  AttachThreadInput(self, target, FALSE);
  if (!set) Fail("cannot set " + words[1]);
  Print(words[0] + " " + words[1]);
}

// Writes the current window, as it is on the screen, to a 24-bit BMP file.
void CommandSnapshot(const Words& words, const std::string&) {
  const std::string& path = words[1];
  RequireCurrent();
  // The window may have changed since it was found (a Meter shown, a box
  // moved off it): wait until it has painted all of itself again.
  if (!WaitUntil([] { return Painted(currentWindow); }))
    Fail("the current window was not painted before the deadline");
  RECT rect;
  GetWindowRect(currentWindow, &rect);
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info;
  ZeroMemory(&info, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
  BITMAPFILEHEADER file;
  ZeroMemory(&file, sizeof file);
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + imageBytes;
  FILE* out = fopen(path.c_str(), "wb");
  bool written = out && fwrite(&file, sizeof file, 1, out) == 1 &&
                 fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
                 fwrite(bits, 1, imageBytes, out) == imageBytes;
  if (out) fclose(out);
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!written) Fail("cannot write " + Quote(path));
  Print("snapshot " + Quote(path));
}

// "env NAME=VALUE" sets a variable for the programs started from here on;
// "env NAME" removes it.
void CommandEnv(const Words& words, const std::string&) {
  const std::string& assignment = words[1];
  size_t equals = assignment.find('=');
  std::string name = assignment.substr(0, equals);
  if (equals == std::string::npos) {
    SetEnvironmentVariableA(name.c_str(), nullptr);
    Print("env " + name + " unset");
  } else {
    SetEnvironmentVariableA(name.c_str(), assignment.c_str() + equals + 1);
    Print("env " + name + "=" + Quote(assignment.substr(equals + 1)));
  }
}

// "cd FOLDER" makes FOLDER the current folder of the programs started from
// here on.
void CommandChangeFolder(const Words& words, const std::string&) {
  const std::string& folder = words[1];
  if (!SetCurrentDirectoryA(folder.c_str())) Fail("cannot change to " + Quote(folder));
  Print("cd " + Quote(folder));
}

// Moves the current window (for example a box, out of the way of a
// screenshot of the window behind it).
void CommandMove(const Words& words, const std::string&) {
  const std::string& x = words[1];
  const std::string& y = words[2];
  RequireCurrent();
  SetWindowPos(currentWindow, nullptr, atoi(x.c_str()), atoi(y.c_str()), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Print("moved to " + x + "," + y);
}

void CommandPrint(const Words&, const std::string&) {
  RequireCurrent();
  if (!WaitUntil([] { return Settled(currentWindow); }))
    Fail("the current window did not settle before the deadline");
  PrintWindow(currentWindow);
}

void CommandTimeout(const Words& words, const std::string&) {
  deadlineMs = static_cast<int>(atof(words[1].c_str()) * 1000);
  if (deadlineMs <= 0) Fail("timeout takes a positive number of seconds");
}

void CommandHold(const Words& words, const std::string&) { HoldKey(words, true); }

void CommandRelease(const Words& words, const std::string&) { HoldKey(words, false); }

void CommandEcho(const Words&, const std::string& rest) { Print(rest); }

// The script's commands: each row gives the command's name, the words it
// takes and what it does (both for the usage text), how many words it
// needs after its name (fewer fail with "needs more words"; a command
// that checks its words itself says 0), and its handler. Help running over
// more than one line has '\n' between the lines.
struct Command {
  const char* name;
  const char* synopsis;
  const char* help;
  size_t wordsNeeded;
  void (*run)(const Words& words, const std::string& rest);
};

const Command COMMANDS[] = {
    {"timeout", "SECONDS", "deadline of every following wait (default 20)", 1, CommandTimeout},
    {"start", "COMMAND LINE", "start the program (the rest of the line, verbatim)", 0, CommandStart},
    {"wait", "[caption=T] [text=T] [new] [quiet] [disabled]",
     "wait for a visible window of the program with caption T /\n"
     "containing T / not printed before, enabled unless\n"
     "'disabled' is given, and settled (its thread back at its\n"
     "queue, all of it painted); print it (unless quiet) and\n"
     "make it the current window",
     0, CommandWait},
    {"wait-gone", "", "wait until the current window has closed", 0, CommandWaitGone},
    {"wait-control", "#ID visible|hidden|text=T",
     "wait until a control of the current window is visible\n"
     "or hidden, or its text contains T; print it",
     0, CommandWaitControl},
    {"wait-exit", "[unseen]",
     "wait for the program to end; print its exit code\n"
     "(unseen: fail if it shows any window meanwhile)",
     0, CommandWaitExit},
    {"print", "", "print the current window again", 0, CommandPrint},
    {"press", "LABEL|#ID [and click ...|key ...|close ...]",
     "press a button of the current window; with 'and', the\n"
     "input the command after it posts goes right behind it",
     1, CommandPress},
    {"type", "#ID TEXT", "set the text of a control", 2, CommandType},
    {"check", "#ID on|off", "tick or clear a check box", 2, CommandCheck},
    {"click", "[#ID]", "left click on the current window or a control", 0, CommandClick},
    {"key", "NAME [#ID]",
     "key stroke (enter, escape, space, tab, shift, f10, a\n"
     "letter or digit) to the focused control or to #ID",
     0, CommandKey},
    {"close", "[system|alt-f4|message]",
     "ask the current window to close: the SC_CLOSE system\n"
     "command (close box, taskbar), Alt+F4, or WM_CLOSE",
     0, CommandClose},
    {"hold", "NAME",
     "hold a key down, as the program's GetKeyState sees it\n"
     "(e.g. shift held during a press)",
     0, CommandHold},
    {"release", "NAME", "let a held key go", 0, CommandRelease},
    {"move", "X Y", "move the current window on the screen", 2, CommandMove},
    {"snapshot", "FILE.bmp", "write the current window's pixels to a BMP file", 1, CommandSnapshot},
    {"env", "NAME=VALUE | NAME",
     "set or remove an environment variable of the programs\n"
     "started from here on",
     1, CommandEnv},
    {"cd", "FOLDER", "current folder of the programs started from here on", 1, CommandChangeFolder},
    {"echo", "TEXT", "print TEXT", 0, CommandEcho},
};

void PrintUsage(FILE* out) {
  const size_t HELP_COLUMN = 28;
  fputs("usage: uidriver SCRIPT   (SCRIPT '-' reads standard input)\n"
        "One command per line; '#' starts a comment; quotes group words.\n",
        out);
  for (const Command& command : COMMANDS) {
    std::string text = std::string("  ") + command.name;
    if (*command.synopsis) text += std::string(" ") + command.synopsis;
    // Each line of help in its column; a head too long for the column
    // puts the help on the lines below it.
    size_t column = text.size();
    for (const char* help = command.help; *help;) {
      const char* end = strchr(help, '\n');
      if (!end) end = help + strlen(help);
      if (column >= HELP_COLUMN) {
        text += '\n';
        column = 0;
      }
      text.append(HELP_COLUMN - column, ' ');
      text.append(help, end);
      text += '\n';
      column = 0;
      help = *end ? end + 1 : end;
    }
    fputs(text.c_str(), out);
  }
}

// The rest of the line after its first word, from the first character that
// is no blank (empty when the line does not hold the word as written).
std::string RestOfLine(const std::string& line, const std::string& command) {
  size_t at = line.find(command);
  if (at == std::string::npos) return std::string();
  std::string rest = line.substr(at + command.size());
  size_t first = rest.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : rest.substr(first);
}

void RunWords(const Words& words, const std::string& rest) {
  for (const Command& command : COMMANDS) {
    if (words[0] != command.name) continue;
    if (words.size() < command.wordsNeeded + 1) Fail(words[0] + " needs more words");
    command.run(words, rest);
    return;
  }
  Fail("unknown command " + Quote(words[0]));
}

void RunCommand(const std::string& line) {
  Words words = SplitWords(line);
  if (!words.empty()) RunWords(words, RestOfLine(line, words[0]));
}

}  // namespace

int main(int argc, char** argv) {
  // Window rectangles and screenshots in real pixels at any screen DPI:
  // Windows scales what a DPI-unaware process sees of an aware program's
  // windows.
  SetProcessDPIAware();
  if (argc != 2) {
    PrintUsage(stderr);
    return EXIT_USAGE;
  }
  FILE* script = strcmp(argv[1], "-") == 0 ? stdin : fopen(argv[1], "r");
  if (!script) {
    fprintf(stderr, "uidriver: cannot open %s\n", argv[1]);
    return EXIT_USAGE;
  }
  char buffer[TEXT_CAPACITY];
  while (fgets(buffer, sizeof buffer, script)) {
    scriptLine++;
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    RunCommand(line);
  }
  if (script != stdin) fclose(script);
  if (programStarted && !ProgramEnded()) {
    Print("error: the script ended while the program was still running");
    EndProgram();
    return EXIT_FAILED;
  }
  return EXIT_SCRIPT_DONE;
}
