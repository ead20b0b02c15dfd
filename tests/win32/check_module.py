#!/usr/bin/env python3
"""Checks the built DLL's tables as objdump -p shows them: exactly the
expected exports at their ordinals, imports from system DLLs only, and the
expected resources (type, id, language), nothing missing.

usage: check_module.py OBJDUMP DLL EXPORTS RESOURCES
  EXPORTS    "Name@ordinal,..."
  RESOURCES  "type/id/language,..." (type a number or a NAME)
"""
import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "user32.dll", "advapi32.dll"}


def exports(dump):
    base = int(re.search(r"^Ordinal Base\s+(\d+)", dump, re.M).group(1))
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    found = set()
    for line in table.splitlines()[1:]:
        m = re.match(r"\s+\[\s*(\d+)\]\s+(\S+)\s*$", line)
        if not m:
            break
        found.add((m.group(2), int(m.group(1)) + base))
    addresses = re.findall(r"^\s+\[\s*\d+\] \+base\[\s*(\d+)\]", dump, re.M)
    return found, {int(a) for a in addresses}


def resources(dump):
    """(type, id, language) of every leaf of the resource directory. objdump
    indents each level's entries two columns deeper than the level above."""
    found = set()
    section = dump.split("The .rsrc Resource Directory section:", 1)
    if len(section) < 2:
        return found
    top, path = None, []
    for line in section[1].splitlines():
        m = re.match(r"^[0-9a-f]+(\s+)Entry: (?:ID: (?:0x)?([0-9a-f]+)|name: (?:\[[^\]]*\]: )?([^,\s]+))", line)
        if not m:
            continue
        depth = len(m.group(1))
        key = str(int(m.group(2), 16)) if m.group(2) else m.group(3).strip('"').upper()
        top = depth if top is None else top
        level = (depth - top) // 2
        path = path[:level] + [key]
        if level == 2:
            found.add(tuple(path))
    return found


def main():
    objdump, dll, want_exports, want_resources = sys.argv[1:5]
    dump = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    failures = []

    want = {(e.split("@")[0], int(e.split("@")[1])) for e in want_exports.split(",") if e}
    names, ordinals = exports(dump)
    if names != want:
        failures.append(f"exports {sorted(names)} != expected {sorted(want)}")
    if ordinals != {o for _, o in want}:
        failures.append(f"export address table ordinals {sorted(ordinals)} != {sorted(o for _, o in want)}")

    imports = {m.lower() for m in re.findall(r"^\s+DLL Name: (\S+)", dump, re.M)}
    if not imports or not imports <= SYSTEM_DLLS:
        failures.append(f"imports of non-system DLLs: {sorted(imports - SYSTEM_DLLS)}")

    have = resources(dump)
    for entry in want_resources.split(","):
        if not entry:
            continue
        kind, ident, lang = entry.split("/")
        key = (str(int(kind)) if kind.isdigit() else kind, str(int(ident)), str(int(lang, 0)))
        if key not in have:
            failures.append(f"resource {entry} missing (have {sorted(have)})")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"exports {sorted(names)}, imports {sorted(imports)}, {len(have)} resources: ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
