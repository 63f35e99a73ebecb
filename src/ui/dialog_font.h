// Which code pages get the dialog font (CreateDialogFont, ui/ui_backend.h,
// makes it): the East-Asian and Thai ones.
#pragma once

const unsigned CODE_PAGE_THAI = 874;
const unsigned CODE_PAGE_JAPANESE = 932;
const unsigned CODE_PAGE_CHINESE_SIMPLIFIED = 936;
const unsigned CODE_PAGE_KOREAN = 949;
const unsigned CODE_PAGE_CHINESE_TRADITIONAL = 950;

// 1 when the code page gets the dialog font.
int CodePageNeedsDialogFont(unsigned codePage);
