#!/usr/bin/env python3
"""Checks that every include of an engine header in src/ runs downward.

The folders of src/ stand in one order, each built only on those before it:

    core < platform < prefs < scene < resources < input < physics < audio < particles
         < rendering < animation < ai < editor < scripting < app

A file may include headers of its own folder and of folders below it, never of one above. Where a
lower folder needs something of a higher one, it declares what it needs (a virtual hook, a
registry, a small interface) and the higher folder provides it. Tests, benchmarks, fuzz targets
and tools may include anything. Prints each upward include and their count; exits 1 if any.
"""
import os
import re
import sys

ORDER = ("core platform prefs scene resources input physics audio particles "
         "rendering animation ai editor scripting app").split()
RANK = {name: i for i, name in enumerate(ORDER)}
INCLUDE = re.compile(r'\s*#\s*include\s*"([^/"]+)/')


def main() -> int:
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    upward = 0
    unknown = set()
    for folder, _, files in sorted(os.walk(root)):
        relative = os.path.relpath(folder, root)
        own = relative.split(os.sep)[0]
        if own == ".":
            continue
        if own not in RANK:
            unknown.add(own)
            continue
        for name in sorted(files):
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    if target in RANK and RANK[target] > RANK[own]:
                        print(f"src/{os.path.relpath(path, root)}:{number}: {own} includes {target}: {line.strip()}")
                        upward += 1
    for own in sorted(unknown):
        print(f"src/{own}: a folder the order does not name; add it to ORDER in tools/check-includes.py")
    print(f"{upward} upward includes")
    return 1 if upward or unknown else 0


if __name__ == "__main__":
    sys.exit(main())
