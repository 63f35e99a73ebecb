// Control of the seam's host backend, for the host front end and the tests:
// which host folders stand for which Windows drives, the program's own
// path, the environment, the answers to message boxes, faults to inject;
// and the transcript of what the program showed and started.
#pragma once

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// Drive types as GetDriveTypeA reports them.
const unsigned HOST_DRIVE_REMOVABLE = 2;
const unsigned HOST_DRIVE_FIXED = 3;
const unsigned HOST_DRIVE_REMOTE = 4;
const unsigned HOST_DRIVE_CDROM = 5;

// Back to a fresh machine: no drives, no answers, empty transcript.
void HostReset();

void HostMapDrive(char letter, const std::string& folder, unsigned type = HOST_DRIVE_FIXED);
// \\server\share\rest maps to folder/server/share/rest.
void HostSetUncRoot(const std::string& folder);
void HostSetModulePath(const std::string& windowsPath);
void HostSetCurrentFolder(const std::string& windowsPath);
// The host file behind a Windows path ("" when no drive maps it).
std::string HostPathOf(const std::string& windowsPath);

void HostSetEnv(const std::string& name, const std::string& value);
void HostSetCodePage(unsigned codePage);
void HostSetVersion(unsigned version);
void HostSetWindowsFolder(const std::string& windowsPath);
void HostSetRegistryValue(const std::string& key, const std::string& value);
void HostSetShiftHeld(bool held);
// The exit code of every command started and waited for.
void HostSetCommandExitCode(unsigned code);

// Answers (ANSWER_OK, ANSWER_YES, ...) for the next message boxes, in order.
// A box with no answer left takes its default button.
void HostQueueAnswer(int answer);
int HostAnswersLeft();
// Parses "ok", "cancel", "yes", "no", "abort", "retry", "ignore"; 0 if none.
int HostAnswerNamed(const std::string& name);
// After this many boxes, a box with no answer left takes its giving-up
// button (Cancel, Abort, No) instead of its default: a fuzzed run that keeps
// prompting then ends. 0 = never.
void HostSetPatience(int boxes);
// Called just before each message box is answered (after it is recorded);
// the front end uses it to swap disks between prompts.
void HostSetBoxHook(void (*hook)(int boxNumber));

// The nth allocation from now fails (1 = the next one); 0 = none fails.
void HostFailAllocation(int nth);
// Every allocation of exactly size bytes fails; 0 = none.
void HostFailAllocationOfSize(size_t size);
// At most this many bytes can be written in all from now on (a full disk);
// negative = no limit.
void HostSetWriteLimit(long long bytes);
// SysTickCount gives ms from now on, until the next call; negative = the
// real clock again.
void HostSetTickCount(long long ms);

// What SysVerifyFileTrust finds: WinVerifyTrust's result for every file
// from now on. Until this is called, wintrust.dll cannot be loaded.
void HostSetTrustResult(int32_t result);
// The values SysRandom gives next, in order; after them, values from the
// host's own generator.
void HostQueueRandom(uint32_t value);

// Where SysExitProcess goes: a longjmp to point with code + 1 when set,
// else the process exits.
void HostSetExitPoint(jmp_buf* point);

// The transcript: one line per box, started program and exit. With echo
// set, each line is also written there as it happens.
const std::vector<std::string>& HostTranscript();
void HostRecord(const std::string& line);
void HostSetEcho(FILE* echo);
// A text as the transcript quotes it: in double quotes, with \n, \" and \\.
std::string HostQuote(const char* text);
