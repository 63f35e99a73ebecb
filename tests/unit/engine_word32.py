#!/usr/bin/env python3
"""Makes raw DEFLATE streams with Python's zlib (every level and strategy,
several window sizes, text, binaries, zeros, random bytes, sizes around
2,048 and 32,768) and runs the 32-bit build of the decoder over them.

    engine_word32.py BINARY
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zlib


def data_sets():
    rng = random.Random(32)
    text = b"".join(b"line %d: the zorbex extractor %d\n" % (i, i * i % 97) for i in range(12000))
    binary = open(sys.executable, "rb").read()[:300000]
    yield "empty", b""
    yield "text", text
    yield "binary", binary
    yield "zeros", bytes(70000)
    yield "random", bytes(rng.getrandbits(8) for _ in range(40000))
    for size in (2047, 2048, 2049, 32767, 32768, 32769):
        yield "text%d" % size, text[:size]


def main():
    binary = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="zsfx-word32.")
    try:
        args = []
        n = 0
        for name, data in data_sets():
            raw = os.path.join(folder, name + ".raw")
            open(raw, "wb").write(data)
            for level in range(10):
                for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE,
                                 zlib.Z_FIXED):
                    for wbits in ((9, 12, 15) if level in (1, 9) else (15,)):
                        c = zlib.compressobj(level, zlib.DEFLATED, -wbits, 8, strategy)
                        stream = os.path.join(folder, "%s-%d.z" % (name, n))
                        open(stream, "wb").write(c.compress(data) + c.flush())
                        args += [stream, raw]
                        n += 1
        result = subprocess.run([binary] + args)
        sys.exit(result.returncode)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
