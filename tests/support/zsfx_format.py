"""The facts of the program's file formats for the Python suites and scripts:
the Zip records (signatures, fixed sizes, offsets, flags, methods), the
SettingsBlock and its OptionFlags, and the ArchiveHeader. The C++ side keeps
them in src/format/*.h; tests/format/format_facts_test.py fails when a
value here differs from there (or is missing on either side).

Names are the C++ names. Offsets count from the first byte of their record,
the signature included. The C++ headers hold each signature only as the
bytes after its lead 'P' (the extractor's image must not hold one whole);
here they are whole, as the tools write them. Standard library only: the
build runs scripts/stamp-entry-point with whatever python3 is first on PATH.
"""
import struct

# ---- Zip: record signatures ------------------------------------------------

ZIP_SIGNATURE_SIZE = 4
SIGNATURE_LEAD = 0x50
LOCAL_HEADER_SIG = b"PK\x03\x04"
CENTRAL_HEADER_SIG = b"PK\x01\x02"
END_RECORD_SIG = b"PK\x05\x06"
DIGITAL_SIGNATURE_SIG = b"PK\x05\x05"
# Also the spanning marker at the start of a spanned set's first volume,
# which "PK00" replaces when the set stayed one volume.
DATA_DESCRIPTOR_SIG = b"PK\x07\x08"
SPAN_SINGLE_MARKER_SIG = b"PK00"
ZIP64_END_RECORD_SIG = b"PK\x06\x06"
ZIP64_LOCATOR_SIG = b"PK\x06\x07"

# ---- Zip: fixed parts and the places of their fields -------------------------

LOCAL_HEADER_SIZE = 30
LOCAL_VERSION_NEEDED = 4
LOCAL_FLAGS = 6
LOCAL_METHOD = 8
LOCAL_TIME = 10
LOCAL_DATE = 12
LOCAL_CRC = 14
LOCAL_COMPRESSED_SIZE = 18
LOCAL_UNCOMPRESSED_SIZE = 22
LOCAL_NAME_LENGTH = 26
LOCAL_EXTRA_LENGTH = 28

CENTRAL_HEADER_SIZE = 46
CENTRAL_VERSION_MADE_BY = 4
CENTRAL_VERSION_NEEDED = 6
CENTRAL_FLAGS = 8
CENTRAL_METHOD = 10
CENTRAL_TIME = 12
CENTRAL_DATE = 14
CENTRAL_CRC = 16
CENTRAL_COMPRESSED_SIZE = 20
CENTRAL_UNCOMPRESSED_SIZE = 24
CENTRAL_NAME_LENGTH = 28
CENTRAL_EXTRA_LENGTH = 30
CENTRAL_COMMENT_LENGTH = 32
CENTRAL_DISK = 34
CENTRAL_INTERNAL_ATTRIBUTES = 36
CENTRAL_EXTERNAL_ATTRIBUTES = 38
CENTRAL_LOCAL_OFFSET = 42

END_RECORD_SIZE = 22
END_THIS_DISK = 4
END_DIRECTORY_DISK = 6
END_ENTRIES_HERE = 8
END_ENTRIES_TOTAL = 10
END_DIRECTORY_SIZE = 12
END_DIRECTORY_OFFSET = 16
END_COMMENT_LENGTH = 20

DATA_DESCRIPTOR_SIZE = 16  # with its signature
DESCRIPTOR_CRC = 4
DESCRIPTOR_COMPRESSED_SIZE = 8
DESCRIPTOR_UNCOMPRESSED_SIZE = 12

ZIP64_LOCATOR_SIZE = 20
ZIP64_LOCATOR_RECORD_OFFSET = 8
ZIP64_END_RECORD_SIZE = 56
ZIP64_END_THIS_DISK = 16
ZIP64_END_DIRECTORY_DISK = 20
ZIP64_END_ENTRIES_HERE = 24
ZIP64_END_ENTRIES_TOTAL = 32
ZIP64_END_DIRECTORY_SIZE = 40
ZIP64_END_DIRECTORY_OFFSET = 48

CRC_SIZES_AND_NAME_LENGTH = 14

# ---- Zip: traditional encryption, flags, methods, versions, extras, limits ---

ENCRYPTION_HEADER_SIZE = 12
KEY0_START = 0x12345678
KEY1_START = 0x23456789
KEY2_START = 0x34567890
KEY1_MULTIPLIER = 134775813

FLAG_ENCRYPTED = 0x0001
FLAG_DEFLATE_OPTIONS = 0x0006
FLAG_DESCRIPTOR = 0x0008
FLAG_STRONG_ENCRYPTION = 0x0040
FLAG_UTF8 = 0x0800
FLAG_MASKED_DIRECTORY = 0x2000

METHOD_STORED = 0
METHOD_DEFLATED = 8
METHOD_AES = 99

VERSION_STORED = 10
VERSION_DEFLATED = 20

EXTRA_FIELD_HEADER_SIZE = 4
EXTRA_FIELD_LENGTH = 2
EXTRA_ZIP64 = 0x0001
EXTRA_UNICODE_PATH = 0x7075

ZIP32_LIMIT = 0xFFFFFFFF
ENTRY_COUNT_LIMIT = 0xFFFF
COMMENT_LENGTH_LIMIT = 0xFFFF

# ---- The SettingsBlock --------------------------------------------------------

SETTINGS_MARKER_SIZE = 8
SETTINGS_MARKER = bytes([0x51, 0x56, 0x54, 0x01, 0x73, 0x66, 0x78, 0x02])
SETTINGS_BLOCK_SIZE = 60
# Each field's offset in the block, by its C++ name.
SETTINGS_FIELDS = {
    "marker": 0,
    "imageCrc": 8,
    "zipDataOffset": 12,
    "headerOffset": 16,
    "eocdOffset": 20,
    "totalSize": 24,
    "optionFlags": 28,
    "reserved1": 32,
    "completeMarker": 42,
    "reserved2": 44,
    "entryPoint": 54,
    "reserved3": 58,
}
COMPLETE_MARKER = 0xFFFF
SETTINGS_RESERVED_AT = 44
SETTINGS_RESERVED_VALUE = 8

# OptionFlags.
OPT_OVERWRITE = 0x2
OPT_HEADER_CAPTION = 0x10
OPT_ENCRYPTED = 0x100
OPT_UNATTENDED = 0x200
OPT_CRC_FROM_SECTIONS = 0x800
OPT_SPANNED = 0x1000
OPT_EXE_VOLUMES = 0x8000
OPT_INSTALL_VERB = 0x20000
OPT_CAPTION_TITLE = 0x40000
OPT_STARTUP_BUTTONS = 0x80000
OPT_STARTUP_OKCANCEL = 0x100000
OPT_WAIT_COMMAND = 0x200000

# ---- The ArchiveHeader --------------------------------------------------------

HEADER_FIELD_UNZIP_FOLDER = 1
HEADER_FIELD_COMMAND_FILE = 2
HEADER_FIELD_COMMAND_ARGUMENTS = 3
HEADER_FIELD_UNUSED = 4
HEADER_FIELD_STARTUP_MESSAGE = 5
HEADER_FIELD_CAPTION = 6
HEADER_FIELD_ABOUT = 7
HEADER_FIELD_INFO = 8
HEADER_FIELD_COUNT = 8

UNZIP_FOLDER_CAPACITY = 261
CAPTION_TEXT_CAPACITY = 65
COMMAND_FILE_CAPACITY = 257
COMMAND_ARGUMENTS_CAPACITY = 257
INFO_TEXT_CAPACITY = 512
ABOUT_TEXT_CAPACITY = 516
STARTUP_MESSAGE_CAPACITY = 514

HEADER_STORED_MAX = 1256
HEADER_INFLATED_MAX = 4100


# ---- Helpers on the SettingsBlock ---------------------------------------------

def find_settings(data):
    """The offset of the first SettingsBlock marker in data, or -1."""
    return data.find(SETTINGS_MARKER)


def read_settings_field(data, block, field):
    """The 32-bit (or, for completeMarker, 16-bit) value of a field of the
    block at offset block."""
    form = "<H" if field == "completeMarker" else "<I"
    return struct.unpack_from(form, data, block + SETTINGS_FIELDS[field])[0]


def write_settings_field(data, block, field, value):
    """Stores a field's value into the bytearray data (see read_settings_field)."""
    form = "<H" if field == "completeMarker" else "<I"
    struct.pack_into(form, data, block + SETTINGS_FIELDS[field], value)
