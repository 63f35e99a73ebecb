// The ArchiveHeader as a file format shared with zsfx-build: eight
// zero-terminated strings, raw-DEFLATE compressed, stored between the
// program image and the Zip data (SettingsBlock.headerOffset up to
// zipDataOffset). The extractor inflates them into one area and copies each
// field into a buffer of fixed capacity; the builder refuses any text that
// would not fit, so a header that does not is damaged or forged.
// Header-only.
#pragma once

// The fields in their stored order, numbered from 1.
const int HEADER_FIELD_UNZIP_FOLDER = 1;
const int HEADER_FIELD_COMMAND_FILE = 2;
const int HEADER_FIELD_COMMAND_ARGUMENTS = 3;
const int HEADER_FIELD_UNUSED = 4;  // written empty, read by nobody
const int HEADER_FIELD_STARTUP_MESSAGE = 5;
const int HEADER_FIELD_CAPTION = 6;  // read only with OPT_HEADER_CAPTION
const int HEADER_FIELD_ABOUT = 7;
const int HEADER_FIELD_INFO = 8;
const int HEADER_FIELD_COUNT = 8;

// Each field's buffer in the extractor, its terminator included.
const int UNZIP_FOLDER_CAPACITY = 261;
const int CAPTION_TEXT_CAPACITY = 65;
const int COMMAND_FILE_CAPACITY = 257;
const int COMMAND_ARGUMENTS_CAPACITY = 257;
const int INFO_TEXT_CAPACITY = 512;
const int ABOUT_TEXT_CAPACITY = 516;
const int STARTUP_MESSAGE_CAPACITY = 514;

// The most stored (compressed) bytes, and the most the strings inflate to.
const int HEADER_STORED_MAX = 1256;
const int HEADER_INFLATED_MAX = 4100;
