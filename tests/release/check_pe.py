#!/usr/bin/python3
"""Checks the Windows files as they ship, read with Debian's python3-pefile:
the setup libraries export exactly Install, Upgrade, Remove and DllMain@12
and are at most 700 KB; every file imports only DLLs that every Windows
server has, has ASLR (DYNAMIC_BASE) and DEP (NX_COMPAT) on, no section both
writable and executable, and no debug information (its symbols are apart;
only the .gnu_debuglink section, naming the symbol file, is left).

usage: check_pe.py [--setup-library FILE]... [--program FILE]..."""
import os
import sys

import pefile

SETUP_EXPORTS = {"DllMain@12", "Install", "Remove", "Upgrade"}
MAX_SETUP_LIBRARY_BYTES = 700 * 1024
# DLLs of every Windows server since NT 4 (msvcrt.dll is the system's C
# runtime, not one of the mingw runtime DLLs).
SYSTEM_DLLS = {"advapi32.dll", "kernel32.dll", "lz32.dll", "msvcrt.dll", "shell32.dll",
               "user32.dll", "version.dll", "ws2_32.dll"}
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
WRITE_EXECUTE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"] | \
    pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]


def section_name(pe, section):
    """A section's name; a long one ("/4") is an offset into the COFF string
    table that follows the (here empty) symbol table."""
    name = section.Name.rstrip(b"\0").decode(errors="replace")
    if not name.startswith("/") or not name[1:].isdigit():
        return name
    table = pe.FILE_HEADER.PointerToSymbolTable + 18 * pe.FILE_HEADER.NumberOfSymbols
    start = table + int(name[1:])
    end = pe.__data__.find(b"\0", start)
    return pe.__data__[start:end].decode(errors="replace") if table and end > start else name


def faults_of(path, setup_library):
    pe = pefile.PE(path)
    faults = []
    imports = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    if imports - SYSTEM_DLLS:
        faults.append("imports DLLs that are not the system's: " + ", ".join(sorted(imports - SYSTEM_DLLS)))
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    if not flags & DYNAMIC_BASE:
        faults.append("ASLR is off (no DYNAMIC_BASE)")
    if not flags & NX_COMPAT:
        faults.append("DEP is off (no NX_COMPAT)")
    for section in pe.sections:
        name = section_name(pe, section)
        if section.Characteristics & WRITE_EXECUTE == WRITE_EXECUTE:
            faults.append(f"section {name} is both writable and executable")
        if name.startswith((".debug", ".zdebug", ".stab", "/")):
            faults.append(f"debug section {name}")
    if hasattr(pe, "DIRECTORY_ENTRY_DEBUG"):
        faults.append("has a debug directory")
    if pe.FILE_HEADER.NumberOfSymbols:
        faults.append("has a COFF symbol table")
    if setup_library:
        symbols = pe.DIRECTORY_ENTRY_EXPORT.symbols if hasattr(pe, "DIRECTORY_ENTRY_EXPORT") else []
        exports = {symbol.name.decode() for symbol in symbols if symbol.name}
        if exports != SETUP_EXPORTS:
            faults.append("exports " + ", ".join(sorted(exports)) + ", not " + ", ".join(sorted(SETUP_EXPORTS)))
        # An export by ordinal alone has no name to show in the set above.
        for symbol in symbols:
            if not symbol.name:
                faults.append(f"exports ordinal {symbol.ordinal} without a name")
        size = os.path.getsize(path)
        if size > MAX_SETUP_LIBRARY_BYTES:
            faults.append(f"is {size} bytes, over {MAX_SETUP_LIBRARY_BYTES}")
    return faults, imports


def main(args):
    files = []
    while args:
        if len(args) < 2 or args[0] not in ("--setup-library", "--program"):
            print(__doc__.strip().splitlines()[-1], file=sys.stderr)
            return 2
        files.append((args[1], args[0] == "--setup-library"))
        args = args[2:]
    failed = False
    for path, setup_library in files:
        faults, imports = faults_of(path, setup_library)
        name = os.path.basename(path)
        for fault in faults:
            print(f"{name}: {fault}")
        if not faults:
            print(f"{name}: {os.path.getsize(path)} bytes, imports {', '.join(sorted(imports))}")
        failed = failed or bool(faults)
    return 1 if failed or not files else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
