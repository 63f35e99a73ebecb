#!/usr/bin/env python3
"""versiongen: writes the program's version information as a binary
VS_VERSIONINFO resource (the data of resource type 16, RT_VERSION).

    python3 tools/versiongen/versiongen.py VERSION OUT.bin

Explorer's properties and the elevation prompt show these texts. The
product name and product version are values a publisher wants to see as
their own, so their values hold reserved room: the text, then zero
characters up to a fixed capacity, counted in the value's length. zsfx-build
(--product-name, --product-version) rewrites them in place without moving
anything else in the program. Readers stop at the first zero character.

The resource compiler cannot write such values (it ends a string at its
first zero), hence this generator. Layout of every block: WORD length,
WORD value length, WORD type (1 text, 0 binary), the zero-terminated UTF-16
key, padding to 4 bytes, the value, padding to 4 bytes, the children.
"""
import struct
import sys

PRODUCT = "Zorbex Self-Extractor"
# Room for the rewritable values, in UTF-16 units including the terminator.
# Keep in step with tools/builder/version_info.cpp, which reads the capacity
# from the value's length rather than assuming it.
PRODUCT_NAME_CAPACITY = 64
PRODUCT_VERSION_CAPACITY = 32

FIXED_SIGNATURE = 0xFEEF04BD
FIXED_STRUCT_VERSION = 0x00010000
OS_NT_WINDOWS32 = 0x00040004
TYPE_APPLICATION = 1
LANGUAGE_US_UNICODE = "040904B0"
TRANSLATION = (0x0409, 1200)  # US English, UTF-16


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def block(key, value=b"", value_length=0, text=False, children=()):
    head = struct.pack("<HHH", 0, value_length, 1 if text else 0) + (key + "\0").encode("utf-16-le")
    body = pad4(head) + value
    if children:
        body = pad4(body) + b"".join(pad4(child) for child in children)
    return struct.pack("<H", len(body)) + body[2:]


def string(key, text, capacity=None):
    units = text.encode("utf-16-le") + b"\0\0"
    if capacity is not None:
        if len(units) > capacity * 2:
            sys.exit(f"versiongen: {key} {text!r} is longer than its {capacity} characters")
        units += b"\0" * (capacity * 2 - len(units))
    return block(key, units, len(units) // 2, text=True)


def version_info(version):
    parts = [int(p) for p in version.split(".")] + [0, 0, 0]
    ms, ls = (parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]
    fixed = struct.pack("<13I", FIXED_SIGNATURE, FIXED_STRUCT_VERSION, ms, ls, ms, ls,
                        0x3F, 0, OS_NT_WINDOWS32, TYPE_APPLICATION, 0, 0, 0)
    strings = block(LANGUAGE_US_UNICODE, text=True, children=[
        string("FileDescription", PRODUCT),
        string("FileVersion", version),
        string("InternalName", "zsfx"),
        string("OriginalFilename", "zsfx.exe"),
        string("ProductName", PRODUCT, PRODUCT_NAME_CAPACITY),
        string("ProductVersion", version, PRODUCT_VERSION_CAPACITY),
    ])
    translation = block("Translation", struct.pack("<HH", *TRANSLATION), 4)
    return block("VS_VERSION_INFO", fixed, len(fixed), children=[
        block("StringFileInfo", text=True, children=[strings]),
        block("VarFileInfo", text=True, children=[translation]),
    ])


if __name__ == "__main__":
    with open(sys.argv[2], "wb") as out:
        out.write(version_info(sys.argv[1]))
