#!/usr/bin/env python3
"""Fails when a folder of the runtime includes a header of a higher layer.

The layers, lowest first: platform/; common/ (with ipc/, which is built
into the common library); browser/, renderer/ and utility/, peers that
do not include each other; app/. A folder includes only its own layer's
headers and those of lower layers. Only quoted includes are read: the
runtime's own headers are included by their path from the source root.

Usage: check_layers.py [SOURCE_ROOT]. Prints file:line for each
violation and exits 1 when there is any.
"""

import os
import re
import sys

# Folder -> (rank, group). Folders of one rank and group may include each
# other; peers (same rank, other group) may not.
LAYERS = {
    "platform": (0, "platform"),
    "common": (1, "common"),
    "ipc": (1, "common"),
    "browser": (2, "browser"),
    "renderer": (2, "renderer"),
    "utility": (2, "utility"),
    "app": (3, "app"),
}
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".cc", ".cpp", ".c", ".mm", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def violation(source_folder, included):
    """The reason the include is not allowed, or None."""
    target_folder = included.split("/", 1)[0]
    if "/" not in included or target_folder not in LAYERS:
        return None
    rank, group = LAYERS[source_folder]
    target_rank, target_group = LAYERS[target_folder]
    if target_rank > rank:
        return f"{source_folder}/ includes the higher layer {target_folder}/"
    if target_rank == rank and target_group != group:
        return f"{source_folder}/ includes its peer {target_folder}/"
    return None


def scan(root):
    found = []
    for folder in sorted(LAYERS):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for directory, subdirs, files in os.walk(top):
            subdirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        reason = violation(folder, match.group(1))
                        if reason:
                            relative = os.path.relpath(path, root)
                            found.append(f'{relative}:{number}: #include "{match.group(1)}": {reason}')
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    root = os.path.abspath(root)
    if not os.path.isdir(os.path.join(root, "common")):
        print(f"{root} is not the source root", file=sys.stderr)
        return 2
    found = scan(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) across layers; the order is "
              "platform <- common (ipc) <- browser | renderer | utility <- app", file=sys.stderr)
        return 1
    print("layers: no include of a higher layer or a peer")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
