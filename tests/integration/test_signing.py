"""Authenticode signing: a self-extractor built with the builder's defaults
and signed with osslsigncode (a certificate authority and a code-signing
certificate made here with openssl) still verifies, still reads as a Zip
archive, and still starts and extracts. A byte changed after signing is
still refused, in the program image and in the archive behind it."""

import os
import random
import shutil
import subprocess
import tempfile
import unittest
import zipfile
import zlib

from zsfx_harness import ENV, HostTestCase, box, build, fatal, run_host, success, tree
from zsfx_format import LOCAL_HEADER_SIZE

OUT = "C:\\out"
HEADER_CORRUPT = "Zorbex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"
DAMAGED = ("Zip file is damaged, truncated, or has been changed since it was created.   "
           "If you downloaded this file, try downloading again.")
BAD_CRC = ("ZIP damaged: file %s: Bad CRC %08x (should be %08x).  "
           "Possible cause: file transfer error.")
CODE_BYTE = 0x480  # inside the program's code, past the PE headers

FILES = {
    "readme.txt": b"Signed and sealed.\r\n" * 40,
    "data/random.bin": bytes(random.Random(11).getrandbits(8) for _ in range(5000)),
}


def run_tool(*command):
    return subprocess.run(command, env=ENV, capture_output=True, text=True)


class SigningKeys:
    """A CA and a code-signing certificate it issued, in a scratch folder."""

    def __init__(self, folder):
        self.folder = folder
        self.ca_key, self.ca_cert = self.path("ca.key"), self.path("ca.pem")
        self.key, self.cert = self.path("signer.key"), self.path("signer.pem")
        self.openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                     "/CN=zsfx test CA", "-keyout", self.ca_key, "-out", self.ca_cert,
                     "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        request = self.path("signer.csr")
        self.openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=zsfx test signer",
                     "-keyout", self.key, "-out", request)
        extensions = self.path("signer.ext")
        with open(extensions, "w") as f:
            f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                    "extendedKeyUsage=codeSigning\n")
        self.openssl("x509", "-req", "-in", request, "-CA", self.ca_cert, "-CAkey", self.ca_key,
                     "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", self.cert)

    def path(self, name):
        return os.path.join(self.folder, name)

    def openssl(self, *arguments):
        result = run_tool("openssl", *arguments)
        if result.returncode != 0:
            raise AssertionError("openssl %s failed:\n%s" % (arguments[0], result.stderr))

    def sign(self, program, signed):
        result = run_tool("osslsigncode", "sign", "-certs", self.cert, "-key", self.key,
                          "-n", "Zorbex test", "-h", "sha256", "-in", program, "-out", signed)
        if result.returncode != 0:
            raise AssertionError("osslsigncode sign failed:\n%s%s" % (result.stdout, result.stderr))

    def verify(self, signed):
        return run_tool("osslsigncode", "verify", "-CAfile", self.ca_cert, "-in", signed)


class Signing(HostTestCase):
    @classmethod
    def setUpClass(cls):
        cls.keys_folder = tempfile.mkdtemp(prefix="zsfx-keys-")
        cls.keys = SigningKeys(cls.keys_folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.keys_folder, True)

    def signed_program(self, *options):
        # Stored entries, which the builder copies as they are: their bytes
        # lie in the file unchanged.
        source = self.path("source.zip")
        with zipfile.ZipFile(source, "w", zipfile.ZIP_STORED) as zf:
            for name, data in FILES.items():
                zf.writestr(name, data)
        program = self.path("setup.exe")
        build(source, program, *options)
        signed = self.path("signed.exe")
        self.keys.sign(program, signed)
        return program, signed

    def altered(self, signed, offset):
        with open(signed, "rb") as f:
            data = bytearray(f.read())
        data[offset] ^= 0x01
        path = self.path("altered.exe")
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_a_signed_default_build_verifies_reads_and_extracts(self):
        program, signed = self.signed_program()
        # The signature lies behind the archive: the file grew at its end.
        with open(program, "rb") as a, open(signed, "rb") as b:
            unsigned, signed_bytes = a.read(), b.read()
        self.assertGreater(len(signed_bytes), len(unsigned))

        verified = self.keys.verify(signed)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        self.assertIn("Signature verification: ok", verified.stdout)
        for reader in (["unzip", "-tq", signed], ["7zz", "t", signed]):
            result = run_tool(*reader)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        run = run_host(signed, "--folder", OUT)
        self.assertEqual(run.boxes, [success(len(FILES))], run)
        self.assertEqual(run.runs, ["run result=0 files=%d" % len(FILES)], run)
        files_only = {k: v for k, v in tree(self.path("out")).items() if v is not None}
        self.assertEqual(files_only, FILES)

    def test_bytes_changed_after_signing_are_refused(self):
        _, signed = self.signed_program()
        with zipfile.ZipFile(signed) as zf:
            info = zf.getinfo("data/random.bin")
        self.assertEqual(info.compress_type, zipfile.ZIP_STORED)
        data_at = info.header_offset + LOCAL_HEADER_SIZE + len(info.filename) + len(info.extra)
        with open(signed, "rb") as f:
            f.seek(data_at)
            self.assertEqual(f.read(16), FILES["data/random.bin"][:16])
        changed = bytearray(FILES["data/random.bin"])
        changed[100] ^= 0x01
        bad_crc = BAD_CRC % ("C:\\out\\data\\random.bin", zlib.crc32(changed),
                             zlib.crc32(FILES["data/random.bin"]))
        cases = [
            ("program code", CODE_BYTE, [fatal(HEADER_CORRUPT, owner="none")]),
            ("stored entry data", data_at + 100, [fatal(bad_crc)]),
        ]
        for label, offset, boxes in cases:
            with self.subTest(label):
                altered = self.altered(signed, offset)
                self.assertNotEqual(self.keys.verify(altered).returncode, 0)
                shutil.rmtree(self.path("out"), True)
                run = run_host(altered, "--folder", OUT)
                self.assertEqual(run.boxes, boxes, run)

    def test_the_signature_check_refuses_only_a_file_that_does_not_match_its_signature(self):
        # The host has no wintrust.dll: each case scripts what WinVerifyTrust
        # answers for the signed file. A start-up message shows that the
        # refusal comes before any question.
        program, signed = self.signed_program("--message", "Go on?")
        question = box("Go on?", icon="none", owner="none taskmodal", answer="ok (default)")
        cases = [  # label, file, WinVerifyTrust's answer (None: no wintrust.dll), tail, refused
            ("digest mismatch", signed, "80096010", [], True),
            ("unreadable signature", signed, "800B0100", [], True),
            ("signer's signature does not verify", signed, "80090006", [], True),
            ("certificate's signature does not verify", signed, "80096004", [], True),
            ("signed hash does not match", signed, "80091007", [], True),
            ("signature's encoding unreadable", signed, "8009310B", [], True),
            ("digest mismatch, silent", signed, "80096010", ["--tail", " -silent C:\\out"], True),
            ("matches, trusted", signed, "0", [], False),
            ("untrusted root", signed, "800B0109", [], False),
            ("expired certificate", signed, "800B0101", [], False),
            ("explicitly distrusted", signed, "800B0111", [], False),
            ("revoked", signed, "800B010C", [], False),
            ("not for code signing", signed, "800B0110", [], False),
            ("other failure", signed, "80004005", [], False),
            ("no wintrust.dll", signed, None, [], False),
            ("unsigned file", program, "80096010", [], False),
        ]
        for label, path, answer, tail, refused in cases:
            with self.subTest(label):
                shutil.rmtree(self.path("out"), True)
                options = ["--trust-result", answer] if answer is not None else []
                run = run_host(path, "--folder", OUT, *options, *tail)
                checked = [line for line in run.lines if line.startswith("trust ")]
                if path == program:
                    # Unsigned: the certificate table's entry is all that is read.
                    self.assertEqual([], checked, run)
                else:
                    verdict = "0x%08x" % int(answer, 16) if answer is not None else "unavailable"
                    self.assertEqual(['trust "C:\\\\signed.exe" -> ' + verdict], checked, run)
                if refused:
                    self.assertEqual(2, run.status, run)
                    shown = [line for line in run.lines if line.startswith("box ")]
                    self.assertEqual([] if tail else [fatal(DAMAGED, owner="none")], shown, run)
                    self.assertFalse(os.path.exists(self.path("out")), label)
                else:
                    self.assertEqual(0, run.status, run)
                    self.assertEqual([question, success(len(FILES))], run.boxes, run)
                    files_only = {k: v for k, v in tree(self.path("out")).items() if v is not None}
                    self.assertEqual(files_only, FILES)

    def test_the_image_crc_from_offset_0_does_not_survive_signing(self):
        _, signed = self.signed_program("--crc-from-start")
        self.assertEqual(self.keys.verify(signed).returncode, 0)
        run = run_host(signed, "--folder", OUT)
        self.assertEqual(run.boxes, [fatal(HEADER_CORRUPT, owner="none")], run)


if __name__ == "__main__":
    unittest.main()
