// The SettingsBlock as the template carries it: the marker and zeros, placed
// in initialised writable data so that it is stored in the file exactly as
// laid out and the builder can patch it in place.
#include "format/settings_block.h"

// 'used' keeps the optimiser from folding the zeros into read-only data or
// dropping the record; the builder finds it by its marker. The marker's
// bytes are constants taken from the shared header, so this record is
// still their one copy in the image.
__attribute__((used)) SettingsBlock Settings = {
    {SETTINGS_MARKER[0], SETTINGS_MARKER[1], SETTINGS_MARKER[2], SETTINGS_MARKER[3], SETTINGS_MARKER[4],
     SETTINGS_MARKER[5], SETTINGS_MARKER[6], SETTINGS_MARKER[7]},
    0, 0, 0, 0, 0, 0, {0}, 0, {0}, 0, {0}};
