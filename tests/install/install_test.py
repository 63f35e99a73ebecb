#!/usr/bin/env python3
"""The installed tools: `make install`'s step (cmake --install of the release
tree) into a staging folder under DESTDIR, and `make package`'s Debian
package unpacked into another. From each, the installed zsfx-build, run from
a folder of its own with no --stub and no ZSFX_STUB, finds the installed
template and builds a self-extractor, which extracts under Wine, unattended
(-auto FOLDER). Runs inside scripts/wine-env:

    scripts/wine-env python3 tests/install/install_test.py \\
        --release-dir build/release --win32-dir build/win32

Exits with 77 (skipped) when the release tree has not been built
(`make release`).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
PREFIX = "/usr/local"
PAYLOAD = {
    "readme.txt": b"Installed and working.\r\n",
    "tools/data.bin": bytes(range(256)) * 40,
}


class Failure(Exception):
    pass


def run(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL, **options)
    if result.returncode != 0:
        raise Failure("%s failed (%d):\n%s%s" % (" ".join(command), result.returncode, result.stdout, result.stderr))
    return result


def tree(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def check_layout(root, prefix, template):
    """The builder, its manual page and the template, where they belong."""
    builder = os.path.join(root, prefix.lstrip("/"), "bin", "zsfx-build")
    if not os.access(builder, os.X_OK):
        raise Failure(f"no executable {builder}")
    with open(os.path.join(root, prefix.lstrip("/"), "share", "zsfx", "zsfx.exe"), "rb") as installed, \
            open(template, "rb") as built:
        if installed.read() != built.read():
            raise Failure("the installed template differs from the win32 tree's zsfx.exe")
    page = os.path.join(root, prefix.lstrip("/"), "share", "man", "man1", "zsfx-build.1")
    with open(page) as f:
        manual = f.read().replace("\\-", "-")
    # The installed builder is the release build, not the sanitized one.
    linked = run(["ldd", builder]).stdout
    if "libasan" in linked or "libubsan" in linked:
        raise Failure("the installed builder is built with sanitizers:\n" + linked)
    # Every option the builder takes is in its manual page.
    options = set(re.findall(r"--[a-z][a-z-]+", run([builder, "--help"]).stdout))
    missing = sorted(option for option in options if option not in manual)
    if missing:
        raise Failure("options missing from the manual page: " + ", ".join(missing))
    return builder


def build_with(builder, work, name):
    """Builds NAME.exe with the installed builder, run from a folder of its
    own, the template found by the builder alone."""
    folder = os.path.join(work, name)
    for relative, data in PAYLOAD.items():
        path = os.path.join(folder, "payload", relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    environment = {key: value for key, value in os.environ.items() if key != "ZSFX_STUB"}
    run([builder, "-q", "-o", name + ".exe", "payload"], cwd=folder, env=environment)
    return os.path.join(folder, name + ".exe")


def extract_under_wine(program, out):
    windows_out = "Z:" + out.replace("/", "\\")
    result = subprocess.run(["wine", program, "-auto", windows_out], capture_output=True,
                            stdin=subprocess.DEVNULL, timeout=120)
    subprocess.run(["wineserver", "-w"], capture_output=True, timeout=120)
    if result.returncode != 0:
        raise Failure(f"{program} -auto ended with {result.returncode}")
    found = tree(out)
    if found != PAYLOAD:
        raise Failure(f"{out} holds {sorted(found)}, expected {sorted(PAYLOAD)}"
                      + ("" if set(found) != set(PAYLOAD) else " (contents differ)"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--release-dir", required=True)
    parser.add_argument("--win32-dir", required=True)
    args = parser.parse_args()
    release = os.path.abspath(args.release_dir)
    template = os.path.join(os.path.abspath(args.win32_dir), "zsfx.exe")
    if not os.path.isfile(os.path.join(release, "tools", "builder", "zsfx-build")):
        print(f"skipped: zsfx-build is not built in {release} (make release)")
        return SKIP
    if not os.environ.get("WINEPREFIX"):
        raise Failure("WINEPREFIX is not set: run the test through scripts/wine-env")

    work = tempfile.mkdtemp(prefix="zsfx-install.")
    try:
        # make install DESTDIR=... (PREFIX /usr/local)
        stage = os.path.join(work, "stage")
        run(["cmake", "--install", release, "--prefix", PREFIX, "--strip"], env=dict(os.environ, DESTDIR=stage))
        installed = check_layout(stage, PREFIX, template)

        # make package, unpacked as dpkg would install it
        packages = os.path.join(work, "packages")
        run(["cpack", "-G", "DEB", "--config", os.path.join(release, "CPackConfig.cmake"), "-B", packages])
        debs = [name for name in os.listdir(packages) if name.endswith(".deb")]
        if len(debs) != 1:
            raise Failure(f"cpack made {debs}")
        deb = os.path.join(packages, debs[0])
        depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
        if "libzip" not in depends:
            raise Failure("the package does not depend on libzip: " + depends)
        unpacked = os.path.join(work, "root")
        run(["dpkg-deb", "-x", deb, unpacked])
        packaged = check_layout(unpacked, "/usr", template)

        for label, builder in (("installed", installed), ("packaged", packaged)):
            program = build_with(builder, work, label)
            extract_under_wine(program, os.path.join(work, label, "out"))
            print(f"{label}: {builder} built {os.path.basename(program)}, which extracted under Wine")
    finally:
        shutil.rmtree(work, True)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
