#!/usr/bin/env python3
"""icongen: draws the program's icon and writes it as a Windows .ico file.

    python3 tools/icongen/icongen.py OUT.ico

The icon is one design, a white Z on a dark blue tile with a black frame and
a grey shadow, described below on a grid of 16 units. Each size is drawn from
that description by sampling every pixel at its centre, so the 16-pixel icon
is the original pixel drawing and the larger ones are the same picture with
finer edges rather than a stretched copy.

- 16 pixels: a 4-bit image in the 16 standard Windows colours with an AND
  mask, the form every Windows version reads (296 bytes);
- 32, 48 and 256 pixels: PNGs, palette colour at 4 bits per pixel. Windows
  Vista and later read a PNG entry at any size, and the program asks for
  Windows 7 or later. Because the picture is made of flat areas deflate
  takes each down to a few hundred bytes, where the same image as a bitmap
  with its mask takes 744 bytes at 32 pixels and 1,640 at 48: the PNGs keep
  the extractor within its size ceiling.

Only the standard library is used, so that the build needs nothing else.
"""
import struct
import sys
import zlib

DESIGN_UNITS = 16
BITMAP_SIZES = (16,)
PNG_SIZES = (32, 48, 256)

# The standard 16-colour palette of Windows, as (red, green, blue); the
# drawing uses four of its colours.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, GREY, WHITE = 0, 4, 8, 15
TRANSPARENT = None


def design_colour(x, y):
    """The colour at point (x, y) of the 16-unit design, y growing downwards."""
    if 1 <= x < 15 and 1 <= y < 15:
        if not (2 <= x < 14 and 2 <= y < 14):
            return BLACK
        top_bar = 4 <= y < 5 and 4 <= x < 12
        bottom_bar = 11 <= y < 12 and 4 <= x < 12
        # The stroke runs from the top bar's right end down to the bottom
        # bar's left end, two units wide.
        stroke = 5 <= y < 11 and 16.5 - y <= x < 18.5 - y
        return WHITE if top_bar or bottom_bar or stroke else NAVY
    if 2 <= x < 16 and 3 <= y < 16:
        return GREY
    return TRANSPARENT


def draw(size):
    """Rows top to bottom of palette indices (None: transparent)."""
    scale = DESIGN_UNITS / size
    return [[design_colour((col + 0.5) * scale, (row + 0.5) * scale) for col in range(size)] for row in range(size)]


def bitmap_entry(size):
    """A 4-bit DIB with its AND mask: the image data of one .ico entry."""
    pixels = draw(size)
    xor_row = (size * 4 + 31) // 32 * 4
    and_row = (size + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, (xor_row + and_row) * size, 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    xor, mask = bytearray(), bytearray()
    for row in reversed(pixels):  # DIB rows run bottom to top
        line = bytearray(xor_row)
        bits = bytearray(and_row)
        for col, colour in enumerate(row):
            if colour is TRANSPARENT:
                bits[col // 8] |= 0x80 >> (col % 8)
                colour = 0
            line[col // 2] |= colour << (0 if col % 2 else 4)
        xor += line
        mask += bits
    return header + palette + bytes(xor) + bytes(mask)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_entry(size):
    """A 4-bit palette PNG; index 0 of its own palette is transparent."""
    pixels = draw(size)
    used = [TRANSPARENT] + sorted({c for row in pixels for c in row if c is not TRANSPARENT})
    index = {colour: i for i, colour in enumerate(used)}
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type None
        line = bytearray((size + 1) // 2)
        for col, colour in enumerate(row):
            line[col // 2] |= index[colour] << (0 if col % 2 else 4)
        raw += line
    palette = b"".join(bytes(PALETTE[c]) if c is not TRANSPARENT else b"\0\0\0" for c in used)
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0)) +
            png_chunk(b"PLTE", palette) +
            png_chunk(b"tRNS", b"\0") +
            png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            png_chunk(b"IEND", b""))


def icon_file():
    entries = [(size, 16, 4, bitmap_entry(size)) for size in BITMAP_SIZES]
    entries += [(size, 0, 32, png_entry(size)) for size in PNG_SIZES]
    out = struct.pack("<HHH", 0, 1, len(entries))
    at = len(out) + 16 * len(entries)
    for size, colours, bits, data in entries:
        side = size % 256  # 0 stands for 256
        out += struct.pack("<BBBBHHII", side, side, colours, 0, 1, bits, len(data), at)
        at += len(data)
    return out + b"".join(data for _, _, _, data in entries)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(icon_file())
