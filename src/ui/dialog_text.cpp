// The MainDialog's texts and Meter rules (see dialog_text.h). Used by the
// dialog procedure and by the host front end's headless dialog.
#include "ui/dialog_text.h"

#include "base/recovery.h"
#include "base/text.h"
#include "format/settings_block.h"
#include "resources/message_table.h"

// A name of 25 characters or more is replaced by the generic message, so the introduction line
// stays short.
void FormatIntroduction(char* buffer, int capacity, const char* fileName) {
  const char* name = TextLength(fileName) > INTRODUCTION_NAME_MAX ? GetMessageText(MSG_THIS_FILE)
                                                                  : fileName;
  FormatText(buffer, capacity, GetMessageText(MSG_INTRODUCTION), name);
}

void FormatDialogTitle(char* buffer, int capacity, const char* fileName, uint32_t optionFlags,
                       const char* captionText) {
  // With the caption flag the fileName is ignored, and a null or empty CaptionText falls back to
  // the setup message.
  if (optionFlags & OPT_CAPTION_TITLE) {
    TextCopy(buffer, capacity,
             captionText && captionText[0] ? captionText : GetMessageText(MSG_SETUP));
    return;
  }
  FormatText(buffer, capacity, "%s - %s", PROGRAM_CAPTION, fileName);
}

int FormatRunLabel(char* buffer, int capacity, const char* commandFile) {
  // The bare message is copied before the length test, so a refused CommandFile still leaves a
  // usable label and the function returns 0.
  TextCopy(buffer, capacity, GetMessageText(MSG_RUN_WHEN_DONE));
  if (TextLength(commandFile) > RUN_LABEL_COMMAND_MAX) return 0;
  TextAppend(buffer, capacity, commandFile);
  return 1;
}

void FormatAboutText(char* buffer, int capacity, const char* aboutText) {
  const char* notice = GetMessageText(MSG_ABOUT_NOTICE);
  // A null or empty aboutText gives the notice alone.
  if (aboutText && aboutText[0])
    FormatText(buffer, capacity, GetMessageText(MSG_ABOUT_FORMAT), aboutText, notice);
  else
    TextCopy(buffer, capacity, notice);
}

void FormatHelpText(char* buffer, int capacity, const char* fileName) {
  FormatText(buffer, capacity, GetMessageText(MSG_HELP), fileName);
}

int IsProgramFolderMark(const char* folder) { return TextEqualNoCase(folder, "."); }

int MeterShownAtOnce(uint32_t eocdOffset, uint32_t optionFlags) {
  // The offset is compared as a signed value: one past 2 GiB counts as small.
  int delayed = static_cast<int32_t>(eocdOffset) < METER_DELAY_LIMIT && !(optionFlags & OPT_SPANNED);
  // For example, an unspanned archive with eocdOffset 0x10000 is delayed, so this returns 0.
  return !delayed;
}

int MeterDueAtTimer(uint32_t bytesWritten, uint32_t totalSize) {
  // Integer division: a totalSize of 10 gives 3, so 2 bytes written is due and 3 is not; a
  // totalSize below 3 is never due.
  return bytesWritten < totalSize / 3;
}
