#!/usr/bin/python3
"""Prints the fixed file information of PE files as Debian's python3-pefile
reads it, one line per file: the path, a tab, then "none" or the block's
length word and the fixed file information words in hex (signature, struct
version, file version MS and LS, product version MS and LS)."""
import sys

import pefile

RESOURCE = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]

for path in sys.argv[1:]:
    try:
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(directories=[RESOURCE])
        infos = getattr(pe, "VS_FIXEDFILEINFO", None)
        blocks = getattr(pe, "VS_VERSIONINFO", None)
    except pefile.PEFormatError:
        infos = None
    if not infos:
        print(f"{path}\tnone")
        continue
    f = infos[0]
    words = [f.Signature, f.StrucVersion, f.FileVersionMS, f.FileVersionLS,
             f.ProductVersionMS, f.ProductVersionLS]
    print(f"{path}\t{blocks[0].Length:x} " + " ".join(f"{w:x}" for w in words))
