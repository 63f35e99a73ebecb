#!/usr/bin/env python3
"""The extractor template as a file: what a builder and the start-up checks
rely on in it.

    python3 tests/stub/stub_image_test.py build/win32/zsfx.exe
"""
import os
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from zsfx_format import (CENTRAL_HEADER_SIG, DATA_DESCRIPTOR_SIG, DIGITAL_SIGNATURE_SIG,  # noqa: E402
                         END_RECORD_SIG, LOCAL_HEADER_SIG, SETTINGS_BLOCK_SIZE, SETTINGS_FIELDS, SETTINGS_MARKER,
                         SPAN_SINGLE_MARKER_SIG)

STUB = sys.argv.pop(1) if len(sys.argv) > 1 else "build/win32/zsfx.exe"
SIGNATURES = {
    "local header": LOCAL_HEADER_SIG,
    "central header": CENTRAL_HEADER_SIG,
    "end of central directory": END_RECORD_SIG,
    "digital signature": DIGITAL_SIGNATURE_SIG,
    "span marker": SPAN_SINGLE_MARKER_SIG,
    "span": DATA_DESCRIPTOR_SIG,
}
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "msvcrt.dll"}


class StubImage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.image = open(STUB, "rb").read()

    def test_holds_no_whole_zip_signature(self):
        for name, signature in SIGNATURES.items():
            self.assertEqual(self.image.find(signature), -1, f"{name} signature in the image")

    def test_settings_block_is_found_once_and_laid_out_for_the_builder(self):
        self.assertEqual(self.image.count(SETTINGS_MARKER), 1)
        block = self.image[self.image.find(SETTINGS_MARKER):][:SETTINGS_BLOCK_SIZE]
        image_crc, zip_offset, header_offset, eocd, total, flags = struct.unpack_from(
            "<6I", block, SETTINGS_FIELDS["imageCrc"])
        self.assertEqual((image_crc, zip_offset, header_offset, eocd, total, flags), (0, 0, 0, 0, 0, 0))
        self.assertEqual(struct.unpack_from("<H", block, SETTINGS_FIELDS["completeMarker"])[0], 0,
                         "a template is not complete")
        pe = struct.unpack_from("<I", self.image, 0x3C)[0]
        entry = struct.unpack_from("<I", self.image, pe + 4 + 20 + 16)[0]
        self.assertEqual(struct.unpack_from("<I", block, SETTINGS_FIELDS["entryPoint"])[0], entry)

    def test_is_a_32_bit_gui_program_importing_only_system_dlls(self):
        pe = struct.unpack_from("<I", self.image, 0x3C)[0]
        self.assertEqual(self.image[pe:pe + 4], b"PE\0\0")
        self.assertEqual(struct.unpack_from("<H", self.image, pe + 4)[0], 0x14C, "i386")
        self.assertEqual(struct.unpack_from("<H", self.image, pe + 24 + 68)[0], 2, "GUI subsystem")
        dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", STUB], capture_output=True, text=True,
                              check=True).stdout
        dlls = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
        self.assertTrue(dlls, "no imports found")
        self.assertLessEqual(dlls, SYSTEM_DLLS)


if __name__ == "__main__":
    unittest.main(verbosity=2)
