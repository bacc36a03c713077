#!/usr/bin/env python3
"""Checks docs/process-state.md against the code: every mutable static of the
product's libraries (what nm shows as data or bss) is named in a row of the
map with its source file, and every static a row names is still there.

usage: process_state_map.py NM DOC SOURCE_ROOT ARCHIVE_OR_OBJECT...

A static is named by its function for a function-local one (`Table` for
Table()::table) or by its own name; either may stand in the row. Constants
(kName, and a `static const` built on first use, as its source under
SOURCE_ROOT declares it), vtables, type data and guard variables are not
state.
"""
import glob
import os
import re
import subprocess
import sys

SKIPPED = re.compile(r"typeinfo|vtable|VTT|guard variable|DW\.ref|construction vtable|\.gcc_except_table")
# What the compiler makes itself: the sanitizers' instrumentation (asan,
# ubsan, tsan presets), and clang's tables of constants, which an
# instrumented build keeps in writable data.
INSTRUMENTATION = re.compile(r"^(__unnamed_\d+|_*(asan|odr_asan|ubsan|tsan|sancov)\w*|constinit(\.\d+)?$|switch\.table\.|__const\.)")


def statics(nm, archives):
    """(source file, names) of each mutable static: its function and its own name."""
    found = []
    for archive in archives:
        lines = subprocess.run([nm, "-C", "-A", archive], capture_output=True, text=True, check=True).stdout
        for line in lines.splitlines():
            # FILE:ADDRESS TYPE NAME (GNU) or FILE: ADDRESS TYPE NAME (LLVM),
            # FILE an ARCHIVE:MEMBER or an object.
            match = re.match(r"(.*?): ?([0-9a-f]{8,16}) ([a-zA-Z]) (.*)$", line)
            if not match or match.group(3) not in ("b", "B", "d", "D"):
                continue
            member = os.path.basename(match.group(1).split(":")[-1])
            source = re.sub(r"\.o(bj)?$", "", member)
            symbol = re.sub(r"\[abi:\w+\]", "", match.group(4))  # clang names the ABI tags
            if SKIPPED.search(symbol) or INSTRUMENTATION.match(symbol):
                continue
            if "()::" in symbol:
                function, own = symbol.rsplit("()::", 1)
                names = {function.rsplit("::", 1)[-1], own}
            else:
                own = symbol.rsplit("::", 1)[-1]
                names = {own}
            if re.match(r"k[A-Z]", own):
                continue
            found.append((source, symbol, names))
    return found


PRODUCT_FOLDERS = ("platform", "toolkit", "quillex_setup", "tavrix_setup", "reg_format")


def declared_constant(root, source, own):
    """Whether a source file of that name declares `own` a static const."""
    declaration = re.compile(r"static\s+const\b[^;=(]*\b" + re.escape(own) + r"\b")
    for folder in PRODUCT_FOLDERS:
        for path in glob.glob(os.path.join(root, folder, "**", source), recursive=True):
            with open(path, encoding="utf-8", errors="replace") as text:
                if declaration.search(text.read()):
                    return True
    return False


def rows(doc):
    """(source file, names) of each row that names statics of a source file."""
    named = []
    for line in open(doc, encoding="utf-8"):
        if not line.startswith("|"):
            continue
        match = re.search(r"`([\w/]+\.cpp)` \(([^)]*)\)", line)
        if match:
            named.append((match.group(1).rsplit("/", 1)[-1], set(re.findall(r"`(\w+)`", match.group(2)))))
    return named


def main():
    nm, doc, root, archives = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    found, named = statics(nm, archives), rows(doc)
    if not found or not named:
        print(f"nothing to compare: {len(found)} statics, {len(named)} rows of the map")
        return 1
    problems = []
    for source, symbol, names in found:
        own = symbol.rsplit("::", 1)[-1]
        if declared_constant(root, source, own):
            continue
        if not any(row_source == source and names & row_names for row_source, row_names in named):
            problems.append(f"{source}: {symbol} is in no row of the map")
    for row_source, row_names in named:
        held = set().union(*[names for source, _, names in found if source == row_source] or [set()])
        for name in sorted(row_names - held):
            problems.append(f"the map names `{name}` of {row_source}, which holds no such static")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{doc}: out of step with the code (each static: its source file and name in a row)")
        return 1
    print(f"{len(found)} statics, each in the map; every static the map names is there")
    return 0


if __name__ == "__main__":
    sys.exit(main())
