// Which code pages get the dialog font: the portable decision behind
// CreateDialogFont, which the window backend carries out.
#include "ui/dialog_font.h"

int CodePageNeedsDialogFont(unsigned codePage) {
  return codePage == CODE_PAGE_THAI || codePage == CODE_PAGE_JAPANESE ||
         codePage == CODE_PAGE_CHINESE_SIMPLIFIED || codePage == CODE_PAGE_KOREAN ||
         codePage == CODE_PAGE_CHINESE_TRADITIONAL;
}
