"""Spanned sets written by zsfx-build --span, in both volume forms, read
back through the host front end."""

import os
import random
import unittest

from test_spanned import MODULE, insert
from zsfx_harness import HostTestCase, Settings, build, run_host, success, tree


class BuiltSets(HostTestCase):
    """Sets written by zsfx-build --span, in both volume forms."""

    def test_builder_sets_extract_across_three_disks(self):
        # Disk 1 holds the program (P bytes) and leaves 6,000 bytes for data;
        # the later disks take P + 6,000 bytes each. Random data of 2P +
        # 10,000 bytes thus needs a third disk, whatever the program's size.
        with open(self.base_program(), "rb") as f:
            program_size = Settings(f.read()).zipDataOffset
        disk_size = program_size + 6000
        rng = random.Random(7)
        files = {"a.bin": bytes(rng.getrandbits(8) for _ in range(program_size + 5000)),
                 "dir/b.txt": b"".join(b"text %d\n" % i for i in range(4000)),
                 "c.bin": bytes(rng.getrandbits(8) for _ in range(program_size + 5000))}
        source = self.path("source")
        self.write_files(source, files)
        for exe_volumes in (False, True):
            with self.subTest(exe_volumes=exe_volumes):
                form = "exe" if exe_volumes else "zip"
                disks_root = self.path("disks-" + form)
                options = ["--span", str(disk_size), "--disks", disks_root]
                if exe_volumes:
                    options.append("--exe-volumes")
                build(source, self.path("SETUP-%s.EXE" % form), *options)
                disks = [os.path.join(disks_root, d)
                         for d in sorted(os.listdir(disks_root), key=lambda d: int(d[4:]))]
                self.assertGreaterEqual(len(disks), 3)
                # The program asks for its volumes by the upper-case extension.
                for disk in disks:
                    for name in os.listdir(disk):
                        stem, extension = os.path.splitext(name)
                        if extension.lower() in (".exe", ".zip"):
                            os.rename(os.path.join(disk, name),
                                      os.path.join(disk, "SETUP" + extension.upper()))
                swaps = []
                for number in range(2, len(disks) + 1):
                    swaps += ["--swap-disk", "%d=%s" % (number - 1, disks[number - 1])]
                run = run_host(os.path.join(disks[0], "SETUP.EXE"), "--drive",
                               "A=%s,floppy" % disks[0], "--drive", "C=" + self.work,
                               "--module", MODULE, "--folder",
                               "C:\\out-" + form, "--answers", ",".join(["ok"] * (len(disks) - 1)),
                               *swaps)
                self.assertEqual([insert(n) for n in range(2, len(disks) + 1)] + [success(3)],
                                 run.boxes, run)
                self.assertEqual(dict(files, **{"dir/": None}), tree(self.path("out-" + form)))


if __name__ == "__main__":
    unittest.main()
