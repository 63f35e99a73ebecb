// The SettingsBlock as the template carries it: the marker and zeros, placed
// in initialised writable data so that it is stored in the file exactly as
// laid out and the builder can patch it in place.
#include "format/settings_block.h"

// 'used' keeps the optimiser from folding the zeros into read-only data or
// dropping the record; the builder finds it by its marker.
__attribute__((used)) SettingsBlock Settings = {
    {0x51, 0x56, 0x54, 0x01, 0x73, 0x66, 0x78, 0x02}, 0, 0, 0, 0, 0, 0, {0}, 0, {0}, 0, {0}};
