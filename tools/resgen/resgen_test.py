#!/usr/bin/env python3
"""resgen's refusals: what the extractor could not hold, or input it cannot
read, fails the build with a message and leaves no output file behind.

    resgen_test.py RESGEN MESSAGES.txt DIALOGS.txt
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

RESGEN, MESSAGES, DIALOGS = sys.argv[1:4]


def read(path):
    with open(path, encoding="ascii") as f:
        return f.read()


class ResgenTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.folder.name, "generated", "out.cpp")

    def tearDown(self):
        self.folder.cleanup()

    def run_resgen(self, messages=None, dialogs=None):
        """Runs resgen on the real sources, or on the given texts."""
        paths = []
        for name, text, real in (("messages.txt", messages, MESSAGES),
                                 ("dialogs.txt", dialogs, DIALOGS)):
            if text is None:
                paths.append(real)
                continue
            path = os.path.join(self.folder.name, name)
            with open(path, "w", encoding="latin-1") as f:
                f.write(text)
            paths.append(path)
        return subprocess.run([RESGEN, *paths, self.out], capture_output=True, text=True)

    def assert_refused(self, result, words):
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(words, result.stderr)
        self.assertFalse(os.path.exists(self.out), "a refused run left its output")

    def test_real_sources_generate(self):
        result = self.run_resgen()
        self.assertEqual(result.returncode, 0, result.stderr)
        text = read(self.out)
        for name in ("MessageOffsets[MESSAGE_COUNT]", "CompressedMessageTable[]",
                     "CompressedMessageTableSize", "CompressedPasswordTemplate[]",
                     "CompressedPasswordTemplateSize"):
            self.assertIn(name, text)

    def test_table_reaching_the_guard_bytes_is_refused(self):
        # Texts and template together over 5,422 bytes.
        messages = read(MESSAGES) + '2 "%s"\n' % ("x" * 3000)
        self.assert_refused(self.run_resgen(messages=messages), "at most 5422")

    def test_template_copy_leaving_the_block_is_refused(self):
        # The table still fits, but 1,024 bytes from entry 53 would not.
        self.assertEqual(self.run_resgen().returncode, 0)
        texts = int(re.search(r"MessageTable: (\d+) bytes of texts", read(self.out)).group(1))
        os.remove(self.out)
        messages = read(MESSAGES) + '2 "%s"\n' % ("x" * (5424 - 1024 - texts + 10))
        self.assert_refused(self.run_resgen(messages=messages), "1024-byte copy")

    def test_password_template_larger_than_its_buffer_is_refused(self):
        long_text = "y" * 300
        dialogs = read(DIALOGS).replace('"OK"', '"%s"' % long_text)
        self.assert_refused(self.run_resgen(dialogs=dialogs), "its buffer holds 600")

    def test_unreadable_input_is_refused_with_its_line(self):
        cases = [
            ('0 "a\\q"\n', None, "messages.txt:1: unknown escape \\q"),
            ('0 "a"\n0 "b"\n', None, "messages.txt:2: message 0 given twice"),
            ('53 "template"\n', None, "out of range"),
            ('0 "unterminated\n', None, "unterminated quoted text"),
            ('0 "a\\x00b"\n', None, "zero byte"),
            (None, read(DIALOGS).replace("static   6    6", "statik   6    6"), "unknown class statik"),
            (None, read(DIALOGS).replace('"&Unzip"', '"&Unzip\xe9"'), "must be ASCII"),
            (None, read(DIALOGS).replace("dialog PasswordDialog", "dialog Other"), "no dialog PasswordDialog"),
        ]
        for messages, dialogs, words in cases:
            with self.subTest(words=words):
                self.assert_refused(self.run_resgen(messages=messages, dialogs=dialogs), words)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
