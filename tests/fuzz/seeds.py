#!/usr/bin/env python3
"""Seed inputs for the fuzz targets, made at run time by real tools (Info-ZIP
zip, Python's zipfile and zlib, bsdtar, 7-Zip), plus the committed
regression inputs under regressions/<target>/.

    seeds.py --target walker_fuzz --out DIR              write the seeds
    seeds.py --target walker_fuzz --run BINARY [--mutations N]
                                                         write them to a scratch
                                                         folder and run BINARY on it
"""
import argparse
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from zsfx_format import (COMPLETE_MARKER, END_RECORD_SIG, OPT_CRC_FROM_SECTIONS, SETTINGS_BLOCK_SIZE,  # noqa: E402
                         SETTINGS_FIELDS, SETTINGS_MARKER, SETTINGS_MARKER_SIZE, SPAN_SINGLE_MARKER_SIG)
TEXT = b"".join(b"line %d: the quick brown fox jumps over the lazy dog\n" % i for i in range(40))
BINARY = bytes((i * 37 + (i >> 3)) & 0xFF for i in range(1500))


def raw_deflate(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return compressor.compress(data) + compressor.flush()


def tool_zips(scratch):
    """Small archives from the real tools that are installed."""
    src = os.path.join(scratch, "src")
    os.makedirs(os.path.join(src, "dir"))
    for name, data in (("a.txt", TEXT), ("dir/b.bin", BINARY), ("empty.txt", b"")):
        open(os.path.join(src, name), "wb").write(data)
    commands = {
        "zip-stored": ["zip", "-q", "-0", "-r", "{out}", "."],
        "zip-9": ["zip", "-q", "-9", "-r", "{out}", "."],
        "zip-password": ["zip", "-q", "-P", "password", "-r", "{out}", "."],
        "bsdtar": ["bsdtar", "--format", "zip", "-cf", "{out}", "."],
        "7zz": ["7zz", "a", "-tzip", "-bd", "-bso0", "{out}", "."],
    }
    archives = {}
    for name, command in commands.items():
        out = os.path.join(scratch, name + ".zip")
        try:
            subprocess.run([part.replace("{out}", out) for part in command], cwd=src, check=True,
                           capture_output=True)
            archives[name] = open(out, "rb").read()
        except (OSError, subprocess.CalledProcessError):
            pass
    for name, method in (("python-stored", zipfile.ZIP_STORED), ("python-deflated", zipfile.ZIP_DEFLATED)):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", method) as archive:
            archive.writestr("a.txt", TEXT)
            archive.writestr("dir/", b"")
            archive.writestr("dir/b.bin", BINARY)
        archives[name] = buffer.getvalue()
    return archives


def walker_seeds(scratch):
    seeds = {}
    for name, data in tool_zips(scratch).items():
        seeds[name] = bytes([0]) + data
        seeds[name + "-overwrite-password"] = bytes([4 | 8]) + data
        seeds[name + "-spanned"] = bytes([1 | 2]) + SPAN_SINGLE_MARKER_SIG + data
    return seeds


def header_seeds(scratch):
    fields = [
        [b"C:\\out", b"setup.exe", b"/quiet", b"", b"Welcome", b"Caption", b"About", b"Info"],
        [b"", b"", b"", b"", b"", b"", b"", b""],
        [b"x" * 260, b"y" * 256, b"z" * 256, b"", b"m" * 513, b"c" * 64, b"a" * 515, b"i" * 511],
    ]
    seeds = {}
    for i, strings in enumerate(fields):
        inflated = b"".join(s + b"\0" for s in strings)
        seeds["header-%d" % i] = b"\0" + raw_deflate(inflated)
        seeds["header-%d-stored" % i] = b"\0" + raw_deflate(inflated, level=0)
    return seeds


def fake_image(entry_point=0x1000, crc_from_sections=False):
    """A minimal PE image with a SettingsBlock, and the block's 60 bytes."""
    image = bytearray(1024)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x80)
    image[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<I", image, 0x80 + 40, entry_point)
    settings = bytearray(SETTINGS_BLOCK_SIZE)
    settings[0:SETTINGS_MARKER_SIZE] = SETTINGS_MARKER
    image[0x200:0x200 + SETTINGS_BLOCK_SIZE] = settings
    zip_data = zipfile_bytes()
    flags = OPT_CRC_FROM_SECTIONS if crc_from_sections else 0
    struct.pack_into("<IIIIII", settings, SETTINGS_FIELDS["imageCrc"], 0, len(image), 0,
                     len(image) + zip_data.rfind(END_RECORD_SIG), len(TEXT), flags)
    struct.pack_into("<H", settings, SETTINGS_FIELDS["completeMarker"], COMPLETE_MARKER)
    struct.pack_into("<I", settings, SETTINGS_FIELDS["entryPoint"], entry_point)
    image[0x200:0x200 + SETTINGS_BLOCK_SIZE] = settings
    block = bytearray(image)
    start = 0x80 + 248 if crc_from_sections else 0
    struct.pack_into("<I", settings, SETTINGS_FIELDS["imageCrc"], zlib.crc32(bytes(block[start:])))
    image[0x200:0x200 + SETTINGS_BLOCK_SIZE] = settings
    return bytes(settings) + bytes(image) + zip_data


def zipfile_bytes():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("a.txt", TEXT)
    return buffer.getvalue()


def self_check_seeds(scratch):
    return {"image": fake_image(), "image-sections": fake_image(crc_from_sections=True)}


def inflate_seeds(scratch):
    seeds = {}
    for data_name, data in (("text", TEXT * 20), ("binary", BINARY), ("zeros", bytes(3000)), ("empty", b"")):
        for level in (0, 1, 6, 9):
            seeds["%s-%d" % (data_name, level)] = raw_deflate(data, level)
        seeds[data_name + "-huffman"] = raw_deflate(data, 6, zlib.Z_HUFFMAN_ONLY)
        seeds[data_name + "-fixed"] = raw_deflate(data, 6, zlib.Z_FIXED)
        seeds[data_name + "-rle"] = raw_deflate(data, 6, zlib.Z_RLE)
    return seeds


def seeds_for(target, scratch):
    if target.startswith("walker"):
        return walker_seeds(scratch)
    if target.startswith("archive_header"):
        return header_seeds(scratch)
    if target.startswith("self_checks"):
        return self_check_seeds(scratch)
    if "inflate" in target:
        return inflate_seeds(scratch)
    sys.exit("no seeds known for " + target)


def write_seeds(target, out):
    os.makedirs(out, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="zsfx-seeds.")
    try:
        for name, data in seeds_for(target, scratch).items():
            open(os.path.join(out, name), "wb").write(data)
    finally:
        shutil.rmtree(scratch)
    regressions = os.path.join(HERE, "regressions", target)
    if os.path.isdir(regressions):
        for name in os.listdir(regressions):
            if not name.endswith(".txt"):
                shutil.copyfile(os.path.join(regressions, name), os.path.join(out, "regression-" + name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", required=True)
    parser.add_argument("--out")
    parser.add_argument("--run")
    parser.add_argument("--mutations", type=int, default=0)
    args = parser.parse_args()
    if args.out:
        write_seeds(args.target, args.out)
        return
    folder = tempfile.mkdtemp(prefix="zsfx-corpus.")
    try:
        write_seeds(args.target, folder)
        result = subprocess.run([args.run, "--mutations", str(args.mutations), folder])
        sys.exit(result.returncode)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
