"""The hand-written manual page against the tool it describes: it renders
without a warning, names the tool's version, and lists every option that
the tool's --help and each subcommand's --help show.
Usage: manpage_test.py PATH_TO_KESTO PATH_TO_KESTO_1
Exits 77 (skipped) when groff is not installed."""
import os
import re
import shutil
import subprocess
import sys
import unittest

KESTO, PAGE = sys.argv[1], sys.argv[2]
SKIP = 77


def tool(*args):
    return subprocess.run([KESTO, *args], capture_output=True, text=True, check=True).stdout


def options(help_text):
    """The options a --help lists: each line of its "Options:" section
    starts with them ("-h,--help", "--title TEXT")."""
    found = set()
    section = help_text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    for line in section.splitlines():
        first = line.strip().split(" ", 1)[0]
        found.update(name for name in first.split(",") if name.startswith("-"))
    return found


class ManualPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        # -ww: every warning; -z: no output, only the diagnostics.
        check = subprocess.run(["groff", "-man", "-ww", "-z", PAGE], capture_output=True, text=True, env=env)
        cls.warnings = check.stderr
        cls.text = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou", PAGE], capture_output=True, text=True,
                                  env=env, check=True).stdout
        cls.source = open(PAGE, encoding="utf-8").read()

    def test_renders_without_warnings(self):
        self.assertEqual(self.warnings, "")

    def test_names_the_version_of_the_tool(self):
        version = re.search(r"\d+(\.\d+)+", tool("--version")).group(0)
        th = re.search(r'^\.TH .*$', self.source, re.M).group(0)
        self.assertIn(f"KestoRudezoDoro18 {version}", th)

    def test_every_option_of_every_subcommand_is_described(self):
        # Every option is an entry of OPTIONS (a .TP tag) and appears in the
        # synopsis of each subcommand that has it.
        top = tool("--help")
        subcommands = re.findall(r"^  ([a-z]+) ", top.split("\nSubcommands:\n", 1)[1], re.M)
        self.assertEqual(subcommands, ["draw", "txt", "html", "excel", "xlsx"])
        rendered_options = self.text.split("\nOPTIONS\n", 1)[1].split("\nENCODINGS\n", 1)[0]
        synopsis = self.text.split("\nSYNOPSIS\n", 1)[1].split("\nDESCRIPTION\n", 1)[0]
        synopsis = re.sub(r"\s+", " ", synopsis)
        def described(option):
            return re.search(rf"(?m)^ +(\S+, )?{re.escape(option)}\b", rendered_options)

        for option in options(top):
            self.assertTrue(described(option), f"{option} is no entry of OPTIONS")
        for name in subcommands:
            usage = synopsis.split(f"kesto {name} ", 1)[1].split(" kesto ", 1)[0]
            for option in options(tool(name, "--help")) - {"-h", "--help"}:
                with self.subTest(subcommand=name, option=option):
                    self.assertTrue(described(option), f"{option} is no entry of OPTIONS")
                    self.assertIn(option, usage, f"{option} is not in the synopsis of kesto {name}")

    def test_has_the_sections_a_reader_looks_for(self):
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"):
            self.assertRegex(self.text, rf"(?m)^{section}$")
        for status in ("0", "1", "2"):
            self.assertRegex(self.text.split("\nEXIT STATUS\n", 1)[1], rf"(?m)^ +{status} ")


if __name__ == "__main__":
    if not shutil.which("groff"):
        print("groff is not installed (scripts/install-deps installs groff-base): skipped")
        sys.exit(SKIP)
    unittest.main(argv=sys.argv[:1], verbosity=2)
