#!/usr/bin/env python3
"""Checks the C interface's DLL as objdump -p shows it: it imports system
DLLs and KestoRudezoDoro18.dll only (no C++ runtime DLL: a host of any
compiler loads it), and exports exactly the functions its header declares
and the two that KestoRudezoDoro18.dll looks up by name: the receiver of
the library's reports and the calling thread's code page (declared in the
interface's own headers, INTERNAL...).

usage: check_library.py OBJDUMP DLL HEADER INTERNAL...
"""
import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "ole32.dll", "oleaut32.dll", "advapi32.dll"}


def main():
    objdump, dll, header = sys.argv[1:4]
    internals = sys.argv[4:]
    dump = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    failures = []
    imports = {name.lower() for name in re.findall(r"^\s*DLL Name: (\S+)", dump, re.M)}
    if "kestorudezodoro18.dll" not in imports:
        failures.append("it does not import KestoRudezoDoro18.dll")
    other = imports - SYSTEM_DLLS - {"kestorudezodoro18.dll"}
    if other:
        failures.append(f"it imports {sorted(other)}")
    with open(header, encoding="utf-8") as f:
        declared = set(re.findall(r"KESTO_C_API\s[^;(]*?\b(Kesto\w+)\s*\(", f.read()))
    receivers = set()
    for internal in internals:
        with open(internal, encoding="utf-8") as f:
            receivers |= set(re.findall(r'^extern "C" [^;(]*?\b(Kesto\w+)\s*\(', f.read(), re.M))
    if receivers != {"KestoCReceiveReport", "KestoCThreadCodePage"}:
        failures.append(f"{internals} declare {sorted(receivers)}, not the receiver and the code page alone")
    declared |= receivers
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    exported = set(re.findall(r"^\s+\[\s*\d+\]\s+(\S+)\s*$", table, re.M))
    if exported != declared:
        failures.append(f"exports {sorted(exported)} != declared {sorted(declared)}")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"imports {sorted(imports)}; exports the {len(declared) - 2} functions of the header, the receiver "
          "and the code page")
    return 0


if __name__ == "__main__":
    sys.exit(main())
