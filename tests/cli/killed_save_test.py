"""A workbook save killed at each of its system calls in turn, by strace's
fault injection (strace -e inject=SYSCALL:signal=KILL:when=N): the target
is then the earlier file or the new one, whole, nothing but a file under the
save's temporary name stands beside it, and the next save onto the target
removes that. For the export's save (kesto excel) and the writer's (kesto
xlsx). Usage: killed_save_test.py PATH_TO_KESTO"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from concurrent.futures import ThreadPoolExecutor

KESTO = os.path.abspath(sys.argv[1])
STRACE = shutil.which("strace")
# Where CI is set, a missing witness fails the test instead of skipping it.
STRICT = bool(os.environ.get("CI"))
EARLIER = "Earlier,Table\nold 1,old 2\n"
NEW = "Caption,Other\nvalue 1,value 2\n"
TEMPORARY = re.compile(r"^\.~out\.xlsx-[a-z0-9]{8}$")
WORKERS = 4


def run(args, prefix=()):
    env = dict(os.environ, LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    if prefix:
        # A sanitizer build's leak check cannot run under ptrace.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return subprocess.run(list(prefix) + [KESTO] + args, capture_output=True, env=env, timeout=120)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def strace_works():
    if not STRACE:
        return False
    return subprocess.run([STRACE, "-f", "-o", os.devnull, "true"], capture_output=True).returncode == 0


def holds(path, *texts):
    """Whether `path` is a whole package (every part's checksum right) that
    holds each of `texts`."""
    try:
        with zipfile.ZipFile(path) as package:
            if package.testzip() is not None:
                return False
            contents = b"".join(package.read(name) for name in package.namelist())
    except (zipfile.BadZipFile, OSError, EOFError):
        return False
    return all(t.encode() in contents for t in texts)


class KilledSave(unittest.TestCase):
    # The subcommand whose save is killed.
    command = "excel"

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.tables = os.path.join(self.tmp.name, "tables")
        os.mkdir(self.tables)
        self.earlier = os.path.join(self.tables, "earlier.csv")
        self.new = os.path.join(self.tables, "new.csv")
        with open(self.earlier, "w") as f:
            f.write(EARLIER)
        with open(self.new, "w") as f:
            f.write(NEW)

    def tearDown(self):
        self.tmp.cleanup()

    def folder(self, name, existed):
        folder = os.path.join(self.tmp.name, name)
        os.mkdir(folder)
        if existed:
            self.assertEqual(run(["excel", self.earlier, os.path.join(folder, "out.xlsx")]).returncode, 0)
        return folder

    def syscalls(self, existed):
        """Each system call a save makes, with how often it makes it."""
        folder = self.folder("count", existed)
        summary = os.path.join(self.tmp.name, "summary")
        p = run([self.command, self.new, os.path.join(folder, "out.xlsx")],
                prefix=[STRACE, "-f", "-c", "-o", summary])
        self.assertEqual(p.returncode, 0, p.stderr)
        counts = {}
        with open(summary) as f:
            lines = f.readlines()
        for line in lines:
            parts = line.split()
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                counts[parts[-1]] = int(parts[3])
        return counts

    def kill_and_check(self, existed, syscall, n):
        """Kills a save at the nth call of `syscall`; returns what it left
        beside the target, after checking the target and the next save."""
        folder = self.folder("%s-%d-%d" % (syscall, n, existed), existed)
        target = os.path.join(folder, "out.xlsx")
        earlier = read(target) if existed else None
        p = run([self.command, self.new, target],
                prefix=[STRACE, "-f", "-o", os.devnull, "-e", "inject=%s:signal=KILL:when=%d" % (syscall, n)])
        what = "%s #%d (%s)" % (syscall, n, "over an earlier file" if existed else "a new file")
        self.assertIn(p.returncode, (0, 128 + 9, -9), (what, p.stderr))
        names = sorted(os.listdir(folder))
        left = [name for name in names if name != "out.xlsx"]
        self.assertTrue(all(TEMPORARY.match(name) for name in left) and len(left) <= 1, (what, names))
        if os.path.exists(target):
            whole = read(target) == earlier or holds(target, "value 1", "value 2", "Caption")
            self.assertTrue(whole, (what, "the target is neither the earlier file nor the new one"))
        else:
            self.assertFalse(existed, (what, "the earlier file is gone"))
        # The next save onto the target removes what the killed one left.
        p = run([self.command, self.new, target])
        self.assertEqual(p.returncode, 0, (what, p.stderr))
        self.assertEqual(os.listdir(folder), ["out.xlsx"], what)
        self.assertTrue(holds(target, "value 1", "value 2", "Caption"), what)
        shutil.rmtree(folder)
        return left

    def kill_at_every_call(self, existed):
        cases = [(name, n) for name, count in sorted(self.syscalls(existed).items()) for n in range(1, count + 1)]
        with ThreadPoolExecutor(WORKERS) as pool:
            left = list(pool.map(lambda c: (c, self.kill_and_check(existed, *c)), cases))
        return cases, {c: l for c, l in left if l}

    def test_a_save_over_an_earlier_file(self):
        cases, left = self.kill_at_every_call(True)
        self.assertGreater(len(cases), 50)
        # Only a save killed between linking the new file in under its
        # temporary name and the rename leaves that file: the anonymous new
        # file has no name before.
        self.assertEqual(set(left), {("renameat", 1)})

    def test_a_save_of_a_new_file(self):
        cases, left = self.kill_at_every_call(False)
        self.assertGreater(len(cases), 50)
        # An anonymous new file is linked straight in at its name.
        self.assertEqual(left, {})


class KilledWrite(KilledSave):
    command = "xlsx"


if __name__ == "__main__":
    if not strace_works():
        # The witness is missing: a skip (77) where CI is unset, a failure
        # where it is set.
        print("strace is missing or cannot trace here", file=sys.stderr)
        sys.exit(1 if STRICT else 77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
