// zsfx-host: runs the extractor's real start-up and extraction natively
// over a self-extractor file, with a headless dialog in place of the
// windows and every message box answered from a script; prints what the
// program showed, one event per line, and ends with the program's exit code.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "app/startup.h"
#include "format/settings_block.h"
#include "platform/host/host_platform.h"
#include "ui/headless/headless_ui.h"

namespace {

const char USAGE[] =
    "usage: zsfx-host [options] FILE [-- WORDS...]\n"
    "  --tail TEXT              the command tail, exactly\n"
    "  --drive X=DIR[,TYPE]     map drive X: to DIR (TYPE floppy|hd|cdrom|network)\n"
    "  --module PATH            the program's own Windows path (default C:\\<name>, C: = FILE's folder)\n"
    "  --unc DIR                folder holding \\\\server\\share paths\n"
    "  --answers a,b,...        answers to message boxes (ok cancel yes no abort retry ignore)\n"
    "  --press N  --folder TEXT  --overwrite 0|1  --command-box 0|1\n"
    "  --password TEXT (repeatable; then Cancel)   --abort-at N\n"
    "  --command-exit N         a command waited for ends with N\n"
    "  --env NAME=VALUE  --codepage N  --version N  --windows-dir PATH  --registry VALUE  --shift\n"
    "  --swap-disk N=DIR        before answering box N, the program's drive maps to DIR\n"
    "  --write-limit BYTES      the disk holds only this many more bytes\n"
    "  --fail-allocation N      the Nth allocation fails\n"
    "  --fail-size BYTES        every allocation of exactly BYTES fails\n"
    "  --trust-result HEX       what WinVerifyTrust answers (else wintrust.dll is missing)\n"
    "  --random HEX,HEX,...     the next values of the system's random generator\n";

// Box number to the folder the program's drive is remapped to; filled by --swap-disk and read by
// SwapDisk.
std::map<int, std::string> diskSwaps;
// The program's drive letter, lower case, and its type; main sets both before the box hook is
// installed.
char programDrive = 'c';
unsigned programDriveType = HOST_DRIVE_FIXED;

[[noreturn]] void Usage(const char* problem) {
  fprintf(stderr, "zsfx-host: %s\n%s", problem, USAGE);
  exit(2);
}

// Any other name, including hd, gives a fixed drive.
unsigned DriveTypeNamed(const std::string& name) {
  if (name == "floppy") return HOST_DRIVE_REMOVABLE;
  if (name == "cdrom") return HOST_DRIVE_CDROM;
  if (name == "network") return HOST_DRIVE_REMOTE;
  return HOST_DRIVE_FIXED;
}

// Boxes without a --swap-disk entry leave the drives alone; a swap keeps the type the --drive list
// gave the program's drive and records the new folder in the transcript.
void SwapDisk(int boxNumber) {
  auto swap = diskSwaps.find(boxNumber);
  if (swap == diskSwaps.end()) return;
  HostMapDrive(programDrive, swap->second, programDriveType);
  HostRecord("disk swapped " + HostQuote(swap->second.c_str()));
}

// Copies the SettingsBlock of the self-extractor file into the program's
// own record, as if the file were this program: the first place where the
// marker begins a whole block. The file is read a piece at a time and no
// further than the block, which lies in the program's image at its start.
bool LoadSettingsBlock(const std::string& file) {
  FILE* in = fopen(file.c_str(), "rb");
  if (!in) return false;
  // Bytes already tried are dropped after each piece, keeping only the tail too short for a whole
  // block, so a block split across reads is still found: after a 65,536-byte piece without the
  // marker, the last sizeof(SettingsBlock) - 1 bytes wait for the next piece.
  std::vector<unsigned char> pending;  // bytes not yet tried as a block's start
  unsigned char piece[65536];
  bool found = false;
  size_t got;
  while (!found && (got = fread(piece, 1, sizeof piece, in)) > 0) {
    pending.insert(pending.end(), piece, piece + got);
    size_t p = 0;
    // A start is tried only when a whole block fits behind it, so the copy never reads past the
    // buffer.
    for (; p + sizeof(SettingsBlock) <= pending.size(); p++) {
      if (memcmp(&pending[p], SETTINGS_MARKER, SETTINGS_MARKER_SIZE) == 0) {
        memcpy(&Settings, &pending[p], sizeof(SettingsBlock));
        found = true;
        break;
      }
    }
    pending.erase(pending.begin(), pending.begin() + ptrdiff_t(p));
  }
  fclose(in);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  // The C library reads the local time zone once when TZ names it, but
  // looks at /etc/localtime again for every file's time when TZ is unset.
  setenv("TZ", ":/etc/localtime", 0);
  // Runs before the options because many of them hand their values to the host layer at once.
  HostReset();
  std::string file, tail, module;
  bool haveTail = false;
  std::vector<std::string> words;
  std::vector<std::pair<char, std::pair<std::string, unsigned>>> drives;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Consumes the next argument as this option's value, advancing i; an option with nothing
    // behind it is a usage error.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(("missing value for " + a).c_str());
      return argv[++i];
    };
    // Everything after -- is a word, even words that look like options.
    if (a == "--") {
      for (i++; i < argc; i++) words.push_back(argv[i]);
    } else if (a == "--tail") {
      tail = value(), haveTail = true;
    } else if (a == "--drive") {
      std::string v = value();
      if (v.size() < 3 || v[1] != '=') Usage("--drive X=DIR[,TYPE]");
      std::string dir = v.substr(2), type = "hd";
      size_t comma = dir.rfind(',');
      // Split at the last comma: d=/media/disc,cdrom maps D: to /media/disc as a CD-ROM; without a
      // comma the type stays hd.
      if (comma != std::string::npos) type = dir.substr(comma + 1), dir = dir.substr(0, comma);
      // Kept for later so these mappings are made after the default C: one and can replace it.
      drives.push_back({v[0], {dir, DriveTypeNamed(type)}});
    } else if (a == "--module") {
      module = value();
    } else if (a == "--unc") {
      HostSetUncRoot(value());
    } else if (a == "--answers") {
      // A closing comma is added so the last name ends like the others; empty names are skipped,
      // so ok,,yes queues two answers, and a name HostAnswerNamed maps to 0 is refused.
      std::string list = value() + ",";
      for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
        std::string name = list.substr(start, comma - start);
        if (name.empty()) continue;
        int answer = HostAnswerNamed(name);
        if (!answer) Usage(("unknown answer " + name).c_str());
        HostQueueAnswer(answer);
      }
    } else if (a == "--press") {
      Script().presses = atoi(value().c_str());
    } else if (a == "--folder") {
      Script().typeFolder = true, Script().folder = value();
    } else if (a == "--overwrite") {
      Script().overwriteBox = atoi(value().c_str());
    } else if (a == "--command-box") {
      Script().commandBox = atoi(value().c_str()) != 0;
    } else if (a == "--password") {
      Script().passwords.push_back(value());
    } else if (a == "--abort-at") {
      Script().abortAtPump = atoi(value().c_str());
    } else if (a == "--env") {
      std::string v = value();
      size_t eq = v.find('=');
      if (eq == std::string::npos) Usage("--env NAME=VALUE");
      HostSetEnv(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--codepage") {
      // Base 0 takes decimal, 0x hex or leading-zero octal.
      HostSetCodePage(unsigned(strtoul(value().c_str(), nullptr, 0)));
    } else if (a == "--version") {
      HostSetVersion(unsigned(strtoul(value().c_str(), nullptr, 0)));
    } else if (a == "--windows-dir") {
      HostSetWindowsFolder(value());
    } else if (a == "--registry") {
      HostSetRegistryValue("zorbex\\shell\\open\\command", value());
    } else if (a == "--command-exit") {
      HostSetCommandExitCode(unsigned(strtoul(value().c_str(), nullptr, 0)));
    } else if (a == "--shift") {
      HostSetShiftHeld(true);
    } else if (a == "--swap-disk") {
      std::string v = value();
      size_t eq = v.find('=');
      if (eq == std::string::npos) Usage("--swap-disk N=DIR");
      diskSwaps[atoi(v.substr(0, eq).c_str())] = v.substr(eq + 1);
    } else if (a == "--write-limit") {
      HostSetWriteLimit(atoll(value().c_str()));
    } else if (a == "--fail-allocation") {
      HostFailAllocation(atoi(value().c_str()));
    } else if (a == "--fail-size") {
      HostFailAllocationOfSize(size_t(atoll(value().c_str())));
    } else if (a == "--trust-result") {
      HostSetTrustResult(int32_t(strtoul(value().c_str(), nullptr, 16)));
    } else if (a == "--random") {
      std::string list = value() + ",";
      // Values are hex without needing 0x; empty items between commas are skipped.
      for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
        if (comma > start) HostQueueRandom(uint32_t(strtoul(list.substr(start, comma - start).c_str(), nullptr, 16)));
    } else if (a == "--help" || a == "-h") {
      fputs(USAGE, stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-' && file.empty()) {
      Usage(("unknown option " + a).c_str());
    } else if (file.empty()) {
      file = a;
    } else {
      Usage("more than one FILE");
    }
  }
  if (file.empty()) Usage("no FILE");
  // Each word gets a leading space, so words a and b give the tail " a b"; a given --tail is used
  // as is and the words are ignored.
  if (!haveTail)
    for (auto& w : words) tail += " " + w;

  // Without --module, FILE's folder becomes C: with the program at its root: /tmp/x/sfx.exe gives
  // C:\sfx.exe with C: mapped to /tmp/x, and a bare sfx.exe maps C: to the current folder.
  if (module.empty()) {
    size_t slash = file.rfind('/');
    std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    HostMapDrive('c', folder);
    module = "C:\\" + name;
  }
  for (auto& d : drives) HostMapDrive(d.first, d.second.first, d.second.second);
  // OR-ing 0x20 lower-cases an ASCII letter, so C and c match; when several --drive options name
  // the program's drive, the last one's type wins.
  for (auto& d : drives)
    if ((d.first | 0x20) == (module[0] | 0x20)) programDriveType = d.second.second;
  programDrive = char(module[0] | 0x20);
  HostSetModulePath(module);
  HostSetBoxHook(SwapDisk);
  // A file without the block still runs, with a note in the transcript; Settings is left as it
  // was.
  if (!LoadSettingsBlock(file)) HostRecord("note no settings block in the file");

  HostSetEcho(stdout);
  // A jump back here carries the exit code plus one, because setjmp's zero marks the direct
  // return; the end of main takes the one off.
  static jmp_buf exitPoint;
  HostSetExitPoint(&exitPoint);
  // The program's exit code is the front end's own, and the transcript's
  // last line.
  int code = setjmp(exitPoint);
  if (code == 0) {
    // MainRoutine takes a writable char pointer, so the tail is copied into a zero-terminated
    // buffer of its own.
    std::vector<char> tailBuffer(tail.begin(), tail.end());
    tailBuffer.push_back(0);
    code = MainRoutine(tailBuffer.data());
    HostRecord("exit " + std::to_string(code));
    return code;
  }
  return code - 1;
}
