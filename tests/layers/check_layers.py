#!/usr/bin/env python3
"""The layer check: every #include under src/ points to the including file's
own folder or to one below it.

The folders are layers, from the bottom:
    platform < base < format < engine < resources < archive < ui < app
A file in src/<layer>/... may include headers of its own layer and of the
layers below it. An include that runs upward fails the check unless it is
written in the allow-list (upward_includes.txt), which holds the edges not yet
removed; an edge listed there that no longer exists fails the check as well,
so the list can only shrink.

    check_layers.py [SRC_DIR [ALLOW_LIST]]
"""
import os
import re
import sys

LAYERS = ["platform", "base", "format", "engine", "resources", "archive", "ui", "app"]
RANK = {name: rank for rank, name in enumerate(LAYERS)}
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inc", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def layer_of(path_in_src):
    """The layer of a path relative to src/, or None when it is in none."""
    head = path_in_src.split("/", 1)[0]
    return head if head in RANK else None


def resolve(src_dir, including, target):
    """The included header as a path relative to src/, as the compiler finds
    it: beside the including file first, then from src/. None when it lies
    outside src/ (a generated or system header)."""
    here = os.path.dirname(os.path.join(src_dir, including))
    for base in (here, src_dir):
        candidate = os.path.normpath(os.path.join(base, target))
        if os.path.exists(candidate):
            relative = os.path.relpath(candidate, src_dir).replace(os.sep, "/")
            return None if relative.startswith("../") else relative
    relative = os.path.normpath(target).replace(os.sep, "/")
    return relative if layer_of(relative) else None


def include_edges(src_dir):
    """Every (including file, included header) pair under src_dir, both
    relative to it."""
    edges = []
    for root, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            including = os.path.relpath(path, src_dir).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            for target in INCLUDE.findall(text):
                header = resolve(src_dir, including, target)
                if header is not None:
                    edges.append((including, header))
    return edges


def upward_edges(edges):
    """The edges whose header lies in a higher layer than its includer, or
    whose includer or header is in no layer at all."""
    found = set()
    for including, header in edges:
        low, high = layer_of(including), layer_of(header)
        if low is None or high is None or RANK[high] > RANK[low]:
            found.add((including, header))
    return found


def read_allow_list(path):
    allowed = set()
    if not os.path.exists(path):
        return allowed
    with open(path, encoding="utf-8") as listing:
        for number, line in enumerate(listing, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = [part.strip() for part in line.split("->")]
            if len(parts) != 2 or not all(parts):
                raise SystemExit(f"{path}:{number}: expected 'FILE -> HEADER', got {line!r}")
            allowed.add((parts[0], parts[1]))
    return allowed


def check(src_dir, allow_list_path):
    """The check's complaints, one line each; empty when the tree is sound."""
    upward = upward_edges(include_edges(src_dir))
    allowed = read_allow_list(allow_list_path)
    complaints = []
    for including, header in sorted(upward - allowed):
        low, high = layer_of(including), layer_of(header)
        why = (f"{low} may not use {high}" if low and high
               else f"{(including if low is None else header).split('/')[0]}/ is no layer")
        complaints.append(f"upward include: {including} -> {header} ({why})")
    for including, header in sorted(allowed - upward):
        complaints.append(f"stale allow-list entry: {including} -> {header}"
                          f" no longer runs upward; remove it from {os.path.basename(allow_list_path)}")
    return complaints


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    src_dir = argv[1] if len(argv) > 1 else os.path.join(here, "..", "..", "src")
    allow_list = argv[2] if len(argv) > 2 else os.path.join(here, "upward_includes.txt")
    complaints = check(os.path.abspath(src_dir), allow_list)
    for complaint in complaints:
        print(complaint)
    if complaints:
        print(f"layers, from the bottom: {' < '.join(LAYERS)}")
        return 1
    print(f"layers: no upward include beyond the {len(read_allow_list(allow_list))} allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
