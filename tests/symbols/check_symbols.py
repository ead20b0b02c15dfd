#!/usr/bin/env python3
"""Checks what each shared library or DLL exports against the list kept in
the tree for it: one symbol a line, demangled, sorted. Fails with the
difference, as a diff of the list to what the library exports.

usage: check_symbols.py elf|pe TOOL (LIBRARY LIST)...
  elf  TOOL is nm: the defined symbols of the dynamic symbol table
  pe   TOOL is objdump: the names of the export table (objdump -p)

Where the library's exports change on purpose, its list changes with them
in the same commit: the printed lines are what to add (+) and remove (-)."""
import difflib
import re
import subprocess
import sys


def elf_symbols(nm, library):
    out = subprocess.run([nm, "--dynamic", "--defined-only", "--demangle", "--format=posix", library],
                         capture_output=True, text=True, check=True).stdout
    # "NAME TYPE VALUE [SIZE]"; a demangled name holds spaces, so the last
    # fields are taken from the right.
    names = set()
    for line in out.splitlines():
        m = re.match(r"^(.*) (\S) [0-9a-f]+(?: [0-9a-f]+)?$", line)
        if m:
            names.add(m.group(1))
    return names


def pe_symbols(objdump, library):
    dump = subprocess.run([objdump, "-p", library], capture_output=True, text=True, check=True).stdout
    if "[Ordinal/Name Pointer] Table" not in dump:
        return set()
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    names = set()
    for line in table.splitlines()[1:]:
        m = re.match(r"^\s+\[\s*\d+\]\s+(\S+)\s*$", line)
        if not m:
            break
        names.add(m.group(1))
    return names


def read_list(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]


def main():
    kind, tool, pairs = sys.argv[1], sys.argv[2], sys.argv[3:]
    if kind not in ("elf", "pe") or not pairs or len(pairs) % 2:
        print(__doc__)
        return 2
    read = elf_symbols if kind == "elf" else pe_symbols
    failed = False
    for library, listed in zip(pairs[::2], pairs[1::2]):
        want = read_list(listed)
        have = sorted(read(tool, library))
        if want != sorted(set(want)):
            print(f"FAIL: {listed} is not sorted, or names a symbol twice")
            failed = True
        if have == want:
            print(f"{library}: the {len(have)} symbols of {listed}")
            continue
        failed = True
        print(f"FAIL: {library} does not export what {listed} lists:")
        for line in difflib.unified_diff(want, have, listed, library, n=0, lineterm=""):
            if not line.startswith("@@"):
                print("  " + line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
