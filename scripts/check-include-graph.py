#!/usr/bin/env python3
"""Checks the include graph over the library folders: base/ includes no other folder, and no
two link units include each other, directly or round a loop (panel/ and widgets/ are one
unit). Exit status 0 when the graph holds, 1 with the offending edges otherwise."""
import collections
import os
import re
import sys

LIBRARIES = ["base", "resources", "panel", "widgets", "engine", "language", "tools",
             "document", "preferences", "html", "app"]
UNIT = {"widgets": "panel"}
INCLUDE = re.compile(r'\s*#\s*include\s+"([a-z]+)/')


def edges(root):
    found = collections.defaultdict(set)  # (from, to) -> files
    for folder in LIBRARIES:
        top = os.path.join(root, folder)
        for directory, _, files in os.walk(top):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for line in source:
                        match = INCLUDE.match(line)
                        if match and match.group(1) in LIBRARIES and match.group(1) != folder:
                            found[(folder, match.group(1))].add(os.path.relpath(path, root))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = edges(root)
    problems = []
    for (source, target), files in sorted(found.items()):
        if source == "base":
            problems.append(f"base/ includes {target}/: {sorted(files)}")
    graph = collections.defaultdict(set)
    for source, target in found:
        a, b = UNIT.get(source, source), UNIT.get(target, target)
        if a != b:
            graph[a].add(b)

    def reaches(start, goal):
        seen, stack = set(), [start]
        while stack:
            node = stack.pop()
            for nxt in graph[node]:
                if nxt == goal:
                    return True
                if nxt not in seen:
                    seen.add(nxt)
                    stack.append(nxt)
        return False

    for a in sorted(graph):
        for b in sorted(graph[a]):
            if reaches(b, a):
                problems.append(f"cycle: {a} includes {b}, which leads back to {a}")
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
