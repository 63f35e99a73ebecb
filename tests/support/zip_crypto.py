"""Traditional Zip encryption for the Python suites: encrypting an entry the
way the extractor decrypts it, and finding a wrong password whose decryption
of an entry's 12-byte header does (or does not) end in the check byte."""
import zlib

from zsfx_format import FLAG_DESCRIPTOR, KEY0_START, KEY1_MULTIPLIER, KEY1_START, KEY2_START

INITIAL_KEYS = (KEY0_START, KEY1_START, KEY2_START)


class Cipher:
    """The three keys, started from a password (text, or its bytes)."""

    def __init__(self, password):
        self.keys = list(INITIAL_KEYS)
        for byte in password.encode() if isinstance(password, str) else password:
            self.update(byte)

    def update(self, byte):
        keys = self.keys
        keys[0] = zlib.crc32(bytes([byte]), keys[0] ^ 0xFFFFFFFF) ^ 0xFFFFFFFF
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * KEY1_MULTIPLIER + 1) & 0xFFFFFFFF
        keys[2] = zlib.crc32(bytes([keys[1] >> 24]), keys[2] ^ 0xFFFFFFFF) ^ 0xFFFFFFFF

    def stream_byte(self):
        t = (self.keys[2] | 2) & 0xFFFF
        return ((t * (t ^ 1)) >> 8) & 0xFF

    def encrypt(self, plain):
        out = bytearray()
        for byte in plain:
            out.append(byte ^ self.stream_byte())
            self.update(byte)
        return bytes(out)

    def decrypt(self, stored):
        out = bytearray()
        for byte in stored:
            plain = byte ^ self.stream_byte()
            out.append(plain)
            self.update(plain)
        return bytes(out)


def check_byte(flags, dos_time, crc):
    """The byte an entry's decrypted header must end in: the time's high
    byte when a data descriptor follows (flag bit 3), else the CRC's."""
    return (dos_time >> 8) if flags & FLAG_DESCRIPTOR else (crc >> 24)


def wrong_password(header, check, passes_check):
    """A password other than the right one whose decryption of the 12-byte
    header ends in the check byte (passes_check) or not. One wrong password
    in 256 passes that one-byte check."""
    for candidate in ("wrong%d" % n for n in range(5000)):
        if (Cipher(candidate).decrypt(header)[-1] == check) == passes_check:
            return candidate
    raise AssertionError("no wrong password found")
