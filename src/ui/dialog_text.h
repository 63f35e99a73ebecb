// What the MainDialog decides, apart from its window: the texts it shows and
// the rules for the delayed Meter. Plain functions over plain values, so that
// the host build tests them and the host front end's headless dialog makes
// the same decisions as the real one.
#pragma once

#include <stdint.h>

// A file name longer than this is not named in the introduction line.
const int INTRODUCTION_NAME_MAX = 24;
// A CommandFile up to this length is appended to the check-box label;
// a longer one gets a line of its own (static 103).
const int RUN_LABEL_COMMAND_MAX = 10;
// Archives whose end record lies at or past this offset show the Meter at
// once; smaller ones only when a 500 ms timer finds the run still young.
const int32_t METER_DELAY_LIMIT = 0x80000;
const unsigned METER_TIMER_ID = 69;
const unsigned METER_TIMER_PERIOD_MS = 500;

// Title "Zorbex Self-Extractor - NAME" plus the caption dialog's words, the
// introduction line and the check-box label: at most 260 characters each.
const int DIALOG_TEXT_CAPACITY = 300;
// The About box: an AboutText of up to 515 characters, two line breaks, the
// product notice and a line break.
const int ABOUT_BOX_CAPACITY = 640;
// The Help box: message 38 (about 300 characters) with a name of up to 259.
const int HELP_BOX_CAPACITY = 640;

// Static 101: message 22 with the file name, or with message 51 when the
// name is longer than INTRODUCTION_NAME_MAX.
void FormatIntroduction(char* buffer, int capacity, const char* fileName);
// The window title: "Zorbex Self-Extractor - NAME", or with
// OPT_CAPTION_TITLE the CaptionText (message 8 "Setup" when it is empty).
void FormatDialogTitle(char* buffer, int capacity, const char* fileName, uint32_t optionFlags,
                       const char* captionText);
// Check box 111's label. Returns 1 when the CommandFile is part of the label,
// 0 when it goes into static 103 instead.
int FormatRunLabel(char* buffer, int capacity, const char* commandFile);
// Message 40 with the AboutText and message 43, or message 43 alone.
void FormatAboutText(char* buffer, int capacity, const char* aboutText);
// Message 38 with the file name.
void FormatHelpText(char* buffer, int capacity, const char* fileName);
// An UnzipFolder of "." stands for the folder that holds the program.
int IsProgramFolderMark(const char* folder);

// 1 when the Meter is shown as the run starts: eocdOffset (signed) at or
// past METER_DELAY_LIMIT, or a spanned archive.
int MeterShownAtOnce(uint32_t eocdOffset, uint32_t optionFlags);
// 1 when the timer finds less than a third of the data written.
int MeterDueAtTimer(uint32_t bytesWritten, uint32_t totalSize);
