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
# The format facts, for the builder tests as well (lib.OPT_SPANNED, ...).
from zsfx_format import (CENTRAL_COMMENT_LENGTH, CENTRAL_DISK, CENTRAL_HEADER_SIG, CENTRAL_HEADER_SIZE,
                         CENTRAL_LOCAL_OFFSET, CENTRAL_NAME_LENGTH, DATA_DESCRIPTOR_SIG, DATA_DESCRIPTOR_SIZE,
                         DIGITAL_SIGNATURE_SIG, ENCRYPTION_HEADER_SIZE, END_DIRECTORY_OFFSET, END_RECORD_SIG,
                         END_ENTRIES_HERE, END_RECORD_SIZE, END_THIS_DISK, FLAG_DESCRIPTOR, FLAG_ENCRYPTED, FLAG_UTF8,
                         HEADER_FIELD_COUNT, HEADER_INFLATED_MAX, HEADER_STORED_MAX, LOCAL_COMPRESSED_SIZE,
                         LOCAL_EXTRA_LENGTH, LOCAL_HEADER_SIG, LOCAL_HEADER_SIZE, LOCAL_NAME_LENGTH,
                         LOCAL_VERSION_NEEDED, METHOD_DEFLATED, OPT_CAPTION_TITLE, OPT_CRC_FROM_SECTIONS,
                         OPT_ENCRYPTED, OPT_EXE_VOLUMES, OPT_HEADER_CAPTION, OPT_INSTALL_VERB, OPT_OVERWRITE,
                         OPT_SPANNED, OPT_STARTUP_BUTTONS, OPT_STARTUP_OKCANCEL, OPT_UNATTENDED, SETTINGS_BLOCK_SIZE,
                         SETTINGS_FIELDS, SETTINGS_MARKER, SETTINGS_MARKER_SIZE, SETTINGS_RESERVED_AT,
                         SPAN_SINGLE_MARKER_SIG, ZIP32_LIMIT, ZIP64_END_DIRECTORY_SIZE, ZIP64_END_RECORD_SIZE,
                         ZIP64_LOCATOR_SIG, ZIP64_LOCATOR_SIZE, ZIP_SIGNATURE_SIZE)  # noqa: E402,F401

FAKE_ENTRY_POINT = 0x1A2B
PE_AT = 0x80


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
    image[settings_at:settings_at + SETTINGS_BLOCK_SIZE] = SETTINGS_MARKER + bytes(SETTINGS_BLOCK_SIZE -
                                                                                   SETTINGS_MARKER_SIZE)
    return bytes(image)


def read_settings(data):
    at = data.find(SETTINGS_MARKER)
    assert at >= 0, "no SettingsBlock marker"
    block = data[at:at + SETTINGS_BLOCK_SIZE]
    field = SETTINGS_FIELDS
    (image_crc, zip_data_offset, header_offset, eocd_offset, total_size,
     option_flags) = struct.unpack_from("<6I", block, field["imageCrc"])
    return {
        "at": at,
        "imageCrc": image_crc,
        "zipDataOffset": zip_data_offset,
        "headerOffset": header_offset,
        "eocdOffset": eocd_offset,
        "totalSize": total_size,
        "optionFlags": option_flags,
        "completeMarker": struct.unpack_from("<H", block, field["completeMarker"])[0],
        "reserved44": struct.unpack_from("<I", block, SETTINGS_RESERVED_AT)[0],
        "entryPoint": struct.unpack_from("<I", block, field["entryPoint"])[0],
        "reservedZero": (block[field["reserved1"]:field["completeMarker"]] +
                         block[SETTINGS_RESERVED_AT + 4:field["entryPoint"]] + block[field["reserved3"]:]),
    }


def image_crc(data, settings, from_sections):
    """The image CRC as the extractor recomputes it at start-up."""
    n = settings["zipDataOffset"]
    image = bytearray(data[:n])
    crc_at = image.find(SETTINGS_MARKER) + SETTINGS_FIELDS["imageCrc"]
    image[crc_at:crc_at + 4] = bytes(4)
    start = struct.unpack_from("<I", image, 0x3C)[0] + 248 if from_sections else 0
    return zlib.crc32(bytes(image[start:n])) & 0xFFFFFFFF


def header_fields(data, settings):
    """The eight strings of the ArchiveHeader, inflated."""
    if settings["headerOffset"] == 0:
        return None
    stored = data[settings["headerOffset"]:settings["zipDataOffset"]]
    assert len(stored) <= HEADER_STORED_MAX
    inflated = zlib.decompress(stored, -15)
    assert len(inflated) <= HEADER_INFLATED_MAX
    fields = inflated.split(b"\0")
    assert fields[-1] == b"" and len(fields) == HEADER_FIELD_COUNT + 1, fields
    return fields[:HEADER_FIELD_COUNT]


def walk_records(data, start, spanned=False):
    """Reads records in file order from start as the extractor's walker does
    and returns the local entries; stops at the end record (or, spanned, at
    the first central header). Asserts the rules the extractor relies on."""
    entries = []
    p = start
    while True:
        sig = data[p:p + ZIP_SIGNATURE_SIZE]
        assert len(sig) == ZIP_SIGNATURE_SIZE, "ran off the end at %d" % p
        if sig == LOCAL_HEADER_SIG:
            (version, flags, method, time, date, crc, csize, usize, nlen,
             elen) = struct.unpack_from("<HHHHHIIIHH", data, p + LOCAL_VERSION_NEEDED)
            assert nlen <= 200
            name = data[p + LOCAL_HEADER_SIZE:p + LOCAL_HEADER_SIZE + nlen]
            data_at = p + LOCAL_HEADER_SIZE + nlen + elen
            entries.append({"name": name, "flags": flags, "method": method, "time": time,
                            "date": date, "crc": crc, "csize": csize, "usize": usize,
                            "at": p, "data": data[data_at:data_at + csize]})
            p = data_at + csize
            if flags & FLAG_DESCRIPTOR:
                assert data[p:p + ZIP_SIGNATURE_SIZE] == DATA_DESCRIPTOR_SIG
                assert struct.unpack_from("<III", data, p + ZIP_SIGNATURE_SIZE) == (crc, csize, usize)
                p += DATA_DESCRIPTOR_SIZE
        elif sig == CENTRAL_HEADER_SIG:
            if spanned:
                return entries, p
            nlen, elen, clen = struct.unpack_from("<HHH", data, p + CENTRAL_NAME_LENGTH)
            p += CENTRAL_HEADER_SIZE + nlen + elen + clen
        elif sig in (END_RECORD_SIG, DIGITAL_SIGNATURE_SIG):
            return entries, p
        elif sig == SPAN_SINGLE_MARKER_SIG or (spanned and sig == DATA_DESCRIPTOR_SIG):
            p += ZIP_SIGNATURE_SIZE
        else:
            raise AssertionError("unexpected bytes %r at %d" % (sig, p))


def plain_data(entry, password=None):
    """The uncompressed bytes of a walked entry (decrypting traditional
    encryption with password), checked against its CRC."""
    raw = entry["data"]
    if entry["flags"] & FLAG_ENCRYPTED:
        raw = decrypt(raw, password, entry)
    if entry["method"] == METHOD_DEFLATED:
        raw = zlib.decompress(raw, -15)
    assert zlib.crc32(raw) & 0xFFFFFFFF == entry["crc"]
    return raw


def decrypt(raw, password, entry):
    out = zip_crypto.Cipher(password).decrypt(raw)
    check = zip_crypto.check_byte(entry["flags"], entry["time"], entry["crc"])
    assert out[ENCRYPTION_HEADER_SIZE - 1] == check, "password check byte"
    return out[ENCRYPTION_HEADER_SIZE:]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)
