#!/usr/bin/python3
"""The extractor's Windows resources, read back with pefile from the template
and from self-extractors that zsfx-build made of it: the manifest, the icons
and the version information, and the builder's rewrites of them.

    /usr/bin/python3 tests/stub/resources_test.py build/win32/zsfx.exe \\
        build/host/tools/builder/zsfx-build VERSION
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from zsfx_format import OPT_CRC_FROM_SECTIONS, SETTINGS_FIELDS, SETTINGS_MARKER  # noqa: E402

VERSION = sys.argv.pop(3) if len(sys.argv) > 3 else "1.0.0"
BUILDER = sys.argv.pop(2) if len(sys.argv) > 2 else "build/host/tools/builder/zsfx-build"
STUB = sys.argv.pop(1) if len(sys.argv) > 1 else "build/win32/zsfx.exe"

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_SETTINGS = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def resources(path):
    """{type: {id: bytes}} of the program's resources (first language)."""
    pe = pefile.PE(path)
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for item in kind.directory.entries:
            entry = item.directory.entries[0].data.struct
            found.setdefault(kind.id, {})[item.id] = pe.get_data(entry.OffsetToData, entry.Size)
    return pe, found


def manifest(found):
    return ET.fromstring(found[RT_MANIFEST][1])


def execution_level(found):
    return manifest(found).find(f".//{ASM_V3}requestedExecutionLevel").get("level")


def version_strings(pe):
    pe.parse_data_directories()
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return strings


def fixed_product_version(pe):
    fixed = pe.VS_FIXEDFILEINFO[0]
    return (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
            fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF)


class Template(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe, cls.found = resources(STUB)

    def test_manifest_runs_as_invoker_on_windows_7_to_11_with_system_dpi(self):
        root = manifest(self.found)
        self.assertEqual(execution_level(self.found), "asInvoker")
        level = root.find(f".//{ASM_V3}requestedExecutionLevel")
        self.assertEqual(level.get("uiAccess"), "false")
        ids = {os.get("Id") for os in root.iter(f"{COMPAT}supportedOS")}
        self.assertEqual(ids, set(SUPPORTED_OS))
        self.assertEqual(root.find(f".//{WINDOWS_SETTINGS}dpiAware").text, "true")
        # The reserved room that --admin writes into.
        self.assertIn(b'level="asInvoker"            uiAccess', self.found[RT_MANIFEST][1])

    def test_icons_come_in_four_sizes_of_one_design(self):
        group = self.found[RT_GROUP_ICON][1]
        count = int.from_bytes(group[4:6], "little")
        sizes = []
        for i in range(count):
            width, height = group[6 + 14 * i], group[7 + 14 * i]
            icon_id = int.from_bytes(group[18 + 14 * i:20 + 14 * i], "little")
            data = self.found[RT_ICON][icon_id]
            if data.startswith(b"\x89PNG"):
                # A PNG: the width and height in its header.
                self.assertEqual((int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")),
                                 (width or 256, height or 256))
            else:
                # A DIB: its width and twice its height (image and mask).
                self.assertEqual((int.from_bytes(data[4:8], "little"), int.from_bytes(data[8:12], "little")),
                                 (width, 2 * height))
            sizes.append(width or 256)
        self.assertEqual(sorted(sizes), [16, 32, 48, 256])

    def test_version_information_names_the_program(self):
        strings = version_strings(self.pe)
        self.assertEqual(strings["ProductName"], "Zorbex Self-Extractor")
        self.assertEqual(strings["FileDescription"], "Zorbex Self-Extractor")
        self.assertEqual(strings["ProductVersion"], VERSION)
        self.assertEqual(strings["FileVersion"], VERSION)
        numbers = tuple(int(p) for p in (VERSION.split(".") + ["0"] * 4)[:4])
        self.assertEqual(fixed_product_version(self.pe), numbers)


@unittest.skipUnless(os.path.exists(BUILDER), "zsfx-build is not built")
class BuilderOutput(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="resources-test.")
        self.payload = os.path.join(self.dir, "payload")
        os.makedirs(self.payload)
        with open(os.path.join(self.payload, "setup.txt"), "w") as f:
            f.write("payload\n")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def build(self, *options, ok=True):
        out = os.path.join(self.dir, "out.exe")
        run = subprocess.run([BUILDER, "-q", "--stub", STUB, "-o", out, *options, self.payload],
                             capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if not ok:
            self.assertNotEqual(run.returncode, 0)
            return run.stderr.strip()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertImageCrcHolds(out)
        return out

    def assertImageCrcHolds(self, path):
        """The rewrites happen before the image CRC, which still matches."""
        data = open(path, "rb").read()
        at = data.find(SETTINGS_MARKER)

        def field(name):
            return int.from_bytes(data[at + SETTINGS_FIELDS[name]:at + SETTINGS_FIELDS[name] + 4], "little")
        crc, zip_at, flags = field("imageCrc"), field("zipDataOffset"), field("optionFlags")
        image = bytearray(data[:zip_at])
        crc_at = at + SETTINGS_FIELDS["imageCrc"]
        image[crc_at:crc_at + 4] = bytes(4)
        start = int.from_bytes(image[0x3C:0x40], "little") + 248 if flags & OPT_CRC_FROM_SECTIONS else 0
        self.assertEqual(zlib.crc32(bytes(image[start:])), crc)

    def test_a_plain_build_keeps_the_template_resources(self):
        pe, found = resources(self.build())
        _, template = resources(STUB)
        self.assertEqual(found, template)

    def test_admin_requests_administrator_rights(self):
        pe, found = resources(self.build("--admin"))
        self.assertEqual(execution_level(found), "requireAdministrator")
        self.assertEqual(manifest(found).find(f".//{ASM_V3}requestedExecutionLevel").get("uiAccess"), "false")
        self.assertEqual(len(found[RT_MANIFEST][1]), len(resources(STUB)[1][RT_MANIFEST][1]))

    def test_product_name_and_version_are_the_publishers(self):
        pe, found = resources(self.build("--product-name", "Acme Tool \u00e9dition \u65e5\u672c",
                                         "--product-version", "2.31.7"))
        strings = version_strings(pe)
        self.assertEqual(strings["ProductName"], "Acme Tool \u00e9dition \u65e5\u672c")
        self.assertEqual(strings["ProductVersion"], "2.31.7")
        self.assertEqual(strings["FileDescription"], "Zorbex Self-Extractor")
        self.assertEqual(fixed_product_version(pe), (2, 31, 7, 0))
        # A version that is not numbers stands in the text only.
        pe, _ = resources(self.build("--product-version", "2024 beta"))
        self.assertEqual(version_strings(pe)["ProductVersion"], "2024 beta")
        self.assertEqual(fixed_product_version(pe), tuple(int(p) for p in (VERSION.split(".") + ["0"] * 4)[:4]))

    def test_texts_that_do_not_fit_are_refused(self):
        self.assertEqual(self.build("--product-name", "x" * 64, ok=False),
                         "zsfx-build: error: --product-name: at most 63 UTF-16 characters (64 given)")
        self.assertEqual(self.build("--product-version", "1" * 32, ok=False),
                         "zsfx-build: error: --product-version: at most 31 UTF-16 characters (32 given)")
        self.assertEqual(self.build("--product-name", "caf\udce9", ok=False),  # the byte E9 alone
                         "zsfx-build: error: --product-name: not valid UTF-8 text")

    def test_admin_needs_the_reserved_level(self):
        stub = os.path.join(self.dir, "unreserved.exe")
        with open(STUB, "rb") as f:
            data = f.read()
        with open(stub, "wb") as f:
            f.write(data.replace(b'"asInvoker"           ', b'"asInvoker"\t          '))
        run = subprocess.run([BUILDER, "-q", "--stub", stub, "--admin", "-o", os.path.join(self.dir, "o.exe"),
                              self.payload], capture_output=True, text=True)
        self.assertEqual(run.stderr.strip(), f"zsfx-build: error: --admin: stub {stub} has no reserved execution "
                         "level in its manifest")


if __name__ == "__main__":
    unittest.main(verbosity=2)
