"""The Linux shared library exports exactly the four C functions and no
other C function (the platform's C++ classes are exported for hosts,
mangled), and the subsystems declare exactly those four.
Usage: exports_test.py PATH_TO_LIBRARY NAME...  (the exports declared)"""
import subprocess
import sys

EXPORTS = {"KestoDrawList", "KestoExportToExcel", "KestoExportToHtml", "KestoExportToTxt"}
out = subprocess.run(["nm", "-D", "--defined-only", sys.argv[1]], capture_output=True, text=True, check=True).stdout
c_functions = {parts[2] for parts in (line.split() for line in out.splitlines())
               if len(parts) == 3 and parts[1] in "TtWi" and not parts[2].startswith("_Z")
               and parts[2] not in ("_init", "_fini")}
built = set(sys.argv[2:])
if built != EXPORTS or c_functions != EXPORTS:
    print("exported C functions:", sorted(c_functions), "declared:", sorted(built), "expected:", sorted(EXPORTS))
    sys.exit(1)
print("exports:", sorted(c_functions))
