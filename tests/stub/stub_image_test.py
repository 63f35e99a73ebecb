#!/usr/bin/env python3
"""The extractor template as a file: what a builder and the start-up checks
rely on in it.

    python3 tests/stub/stub_image_test.py build/win32/zsfx.exe
"""
import struct
import subprocess
import sys
import unittest

STUB = sys.argv.pop(1) if len(sys.argv) > 1 else "build/win32/zsfx.exe"
MARKER = bytes([0x51, 0x56, 0x54, 0x01, 0x73, 0x66, 0x78, 0x02])
SIGNATURES = {
    "local header": b"PK\x03\x04",
    "central header": b"PK\x01\x02",
    "end of central directory": b"PK\x05\x06",
    "digital signature": b"PK\x05\x05",
    "span marker": b"PK00",
    "span": b"PK\x07\x08",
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
        self.assertEqual(self.image.count(MARKER), 1)
        block = self.image[self.image.find(MARKER):][:60]
        image_crc, zip_offset, header_offset, eocd, total, flags = struct.unpack_from("<6I", block, 8)
        self.assertEqual((image_crc, zip_offset, header_offset, eocd, total, flags), (0, 0, 0, 0, 0, 0))
        self.assertEqual(struct.unpack_from("<H", block, 42)[0], 0, "a template is not complete")
        pe = struct.unpack_from("<I", self.image, 0x3C)[0]
        entry = struct.unpack_from("<I", self.image, pe + 4 + 20 + 16)[0]
        self.assertEqual(struct.unpack_from("<I", block, 54)[0], entry)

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
