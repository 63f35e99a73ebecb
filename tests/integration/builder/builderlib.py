"""Helpers for the zsfx-build tests: a small fake extractor template, readers
of the SettingsBlock and ArchiveHeader of a built file, and a walker that
reads a Zip archive strictly in file order the way the extractor does."""

import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import zip_crypto  # noqa: E402

MARKER = bytes([0x51, 0x56, 0x54, 0x01, 0x73, 0x66, 0x78, 0x02])
SETTINGS_SIZE = 60
FAKE_ENTRY_POINT = 0x1A2B
PE_AT = 0x80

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


def fake_stub(entry_point=FAKE_ENTRY_POINT, size=0x600, settings_at=0x300):
    """A minimal PE32 image: DOS header, PE headers with AddressOfEntryPoint,
    one section header, and a SettingsBlock (marker and zeros) in its data."""
    image = bytearray(size)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, PE_AT)
    image[PE_AT:PE_AT + 4] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", image, PE_AT + 4, 0x14C, 1, 0, 0, 0, 224, 0x102)
    struct.pack_into("<H", image, PE_AT + 24, 0x10B)
    struct.pack_into("<I", image, PE_AT + 40, entry_point)
    image[PE_AT + 248:PE_AT + 256] = b".data\0\0\0"
    for i in range(0x200, size):
        image[i] = (i * 7) & 0xFF  # section bytes that are not all zero
    image[settings_at:settings_at + SETTINGS_SIZE] = MARKER + bytes(SETTINGS_SIZE - 8)
    return bytes(image)


def read_settings(data):
    at = data.find(MARKER)
    assert at >= 0, "no SettingsBlock marker"
    block = data[at:at + SETTINGS_SIZE]
    (image_crc, zip_data_offset, header_offset, eocd_offset, total_size,
     option_flags) = struct.unpack_from("<6I", block, 8)
    return {
        "at": at,
        "imageCrc": image_crc,
        "zipDataOffset": zip_data_offset,
        "headerOffset": header_offset,
        "eocdOffset": eocd_offset,
        "totalSize": total_size,
        "optionFlags": option_flags,
        "completeMarker": struct.unpack_from("<H", block, 42)[0],
        "reserved44": struct.unpack_from("<I", block, 44)[0],
        "entryPoint": struct.unpack_from("<I", block, 54)[0],
        "reservedZero": block[32:42] + block[48:54] + block[58:60],
    }


def image_crc(data, settings, from_sections):
    """The image CRC as the extractor recomputes it at start-up."""
    n = settings["zipDataOffset"]
    image = bytearray(data[:n])
    at = image.find(MARKER)
    image[at + 8:at + 12] = bytes(4)
    start = struct.unpack_from("<I", image, 0x3C)[0] + 248 if from_sections else 0
    return zlib.crc32(bytes(image[start:n])) & 0xFFFFFFFF


def header_fields(data, settings):
    """The eight strings of the ArchiveHeader, inflated."""
    if settings["headerOffset"] == 0:
        return None
    stored = data[settings["headerOffset"]:settings["zipDataOffset"]]
    assert len(stored) <= 1256
    inflated = zlib.decompress(stored, -15)
    assert len(inflated) <= 4100
    fields = inflated.split(b"\0")
    assert fields[-1] == b"" and len(fields) == 9, fields
    return fields[:8]


def walk_records(data, start, spanned=False):
    """Reads records in file order from start as the extractor's walker does
    and returns the local entries; stops at the end record (or, spanned, at
    the first central header). Asserts the rules the extractor relies on."""
    entries = []
    p = start
    while True:
        sig = data[p:p + 4]
        assert len(sig) == 4, "ran off the end at %d" % p
        if sig == b"PK\x03\x04":
            (version, flags, method, time, date, crc, csize, usize, nlen,
             elen) = struct.unpack_from("<HHHHHIIIHH", data, p + 4)
            assert nlen <= 200
            name = data[p + 30:p + 30 + nlen]
            data_at = p + 30 + nlen + elen
            entries.append({"name": name, "flags": flags, "method": method, "time": time,
                            "date": date, "crc": crc, "csize": csize, "usize": usize,
                            "at": p, "data": data[data_at:data_at + csize]})
            p = data_at + csize
            if flags & 8:
                assert data[p:p + 4] == b"PK\x07\x08"
                assert struct.unpack_from("<III", data, p + 4) == (crc, csize, usize)
                p += 16
        elif sig == b"PK\x01\x02":
            if spanned:
                return entries, p
            nlen, elen, clen = struct.unpack_from("<HHH", data, p + 28)
            p += 46 + nlen + elen + clen
        elif sig in (b"PK\x05\x06", b"PK\x05\x05"):
            return entries, p
        elif sig == b"PK00" or (spanned and sig == b"PK\x07\x08"):
            p += 4
        else:
            raise AssertionError("unexpected bytes %r at %d" % (sig, p))


def plain_data(entry, password=None):
    """The uncompressed bytes of a walked entry (decrypting traditional
    encryption with password), checked against its CRC."""
    raw = entry["data"]
    if entry["flags"] & 1:
        raw = decrypt(raw, password, entry)
    if entry["method"] == 8:
        raw = zlib.decompress(raw, -15)
    assert zlib.crc32(raw) & 0xFFFFFFFF == entry["crc"]
    return raw


def decrypt(raw, password, entry):
    out = zip_crypto.Cipher(password).decrypt(raw)
    check = zip_crypto.check_byte(entry["flags"], entry["time"], entry["crc"])
    assert out[11] == check, "password check byte"
    return out[12:]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)
