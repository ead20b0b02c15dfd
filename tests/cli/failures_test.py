"""Each way a write fails is named by the tool from the library's report:
the path, errno as strerror says it and the step of a failed save, for a
target that is no regular file, a dangling link, a read-only file, a
file-size limit, a full disk and a folder out of inodes, for the workbook
(the export's and the writer's), the text file and the report with its
images.
Usage: failures_test.py PATH_TO_KESTO"""
import errno
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import zipfile

KESTO = os.path.abspath(sys.argv[1])
ENV = dict(os.environ, LC_ALL="C.UTF-8")
SAVE = "kesto: cannot save the workbook (result -100): "
WRITE = "kesto: cannot write the workbook: "
IMAGE = "kesto: cannot write the report's image, so no report was written: "
# Big enough to pass a file-size limit of one block with any export.
STRACE = shutil.which("strace")
# Where CI is set, a missing witness fails the test instead of skipping it.
STRICT = bool(os.environ.get("CI"))
BIG = "A,B\n" + "".join("%s,%d\n" % ("x" * 60, i) for i in range(200))


def run(args, preexec=None, cwd=None):
    p = subprocess.run([KESTO] + args, capture_output=True, env=ENV, timeout=60, preexec_fn=preexec, cwd=cwd)
    return p.returncode, p.stderr.decode("utf-8", "replace")



def strace_works():
    return bool(STRACE) and subprocess.run([STRACE, "-f", "-o", os.devnull, "true"],
                                           capture_output=True).returncode == 0


def read(path):
    with open(path, "rb") as f:
        return f.read()


def whole_package(path):
    try:
        with zipfile.ZipFile(path) as package:
            return package.testzip() is None
    except (zipfile.BadZipFile, OSError, EOFError):
        return False


def one_block_files():
    # What `ulimit -f 1` does, with SIGXFSZ left as the tool sets it.
    resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))
    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)


class Failures(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.table = os.path.join(self.dir, "t.csv")
        with open(self.table, "w") as f:
            f.write(BIG)

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def assertLine(self, err, line):
        """`err` is exactly the one line given. A line given as (prefix,
        errno) is the prefix and that errno's text, followed by the step of
        the save where the library names one, or, where it knew no errno for
        an open, the code it gave."""
        if isinstance(line, str):
            self.assertEqual(err, line + "\n")
            return
        prefix, error = line
        self.assertRegex(err, r"^%s(%s( \(while [^)]+\))?|the file cannot be opened \(error code \d+\))\n$"
                         % (re.escape(prefix), re.escape(os.strerror(error))))

    def check(self, cases, preexec=None):
        for args, line in cases:
            with self.subTest(args=args):
                code, err = run(args, preexec)
                self.assertEqual(code, 1, err)
                self.assertLine(err, line)

    def test_paths_that_lead_nowhere(self):
        """What the system said, not a guess: a missing folder, a file where a
        folder should be, a name longer than a name may be (the images go
        beside the report, at the folder as given, with "/")."""
        missing = self.path("no folder")
        plain = self.path("plain")
        with open(plain, "w") as f:
            f.write("x")
        long_name = self.path("x" * 252)  # 256 bytes and more with its suffix
        cases = []
        for folder, error in ((missing, errno.ENOENT), (plain, errno.ENOTDIR)):
            cases += [
                (["txt", self.table, folder + "/t.txt"],
                 ("kesto: cannot write the text file: %s/t.txt: " % folder, error)),
                (["html", self.table, folder + "/r.htm"], (IMAGE + folder + "/archcorn.gif: ", error)),
                (["excel", self.table, folder + "/x.xlsx"],
                 SAVE + folder + "/x.xlsx: " + os.strerror(error) + " (while opening the folder)"),
                (["xlsx", self.table, folder + "/x.xlsx"],
                 WRITE + folder + "/x.xlsx: " + os.strerror(error) + " (while opening the folder)"),
            ]
        cases += [
            (["html", self.table, missing + "\\r.htm"], (IMAGE + missing + "/archcorn.gif: ", errno.ENOENT)),
            (["txt", self.table, long_name + ".txt"],
             ("kesto: cannot write the text file: %s.txt: " % long_name, errno.ENAMETOOLONG)),
            (["html", self.table, long_name + ".htm"],
             ("kesto: cannot write the report: %s.htm: " % long_name, errno.ENAMETOOLONG)),
            (["excel", self.table, long_name + ".xlsx"],
             SAVE + long_name + ".xlsx: File name too long (while resolving the path's symbolic links)"),
            (["xlsx", self.table, long_name + ".xlsx"],
             WRITE + long_name + ".xlsx: File name too long (while resolving the path's symbolic links)"),
        ]
        self.check(cases)

    def test_targets_that_are_no_regular_file(self):
        fifo = self.path("fifo.xlsx")
        os.mkfifo(fifo)
        link = self.path("dangling.xlsx")
        os.symlink(self.path("gone/x.xlsx"), link)
        refused = ": it is no regular file, and only a regular file is replaced"
        for command, prefix in (("excel", SAVE), ("xlsx", WRITE)):
            self.check([([command, self.table, target], prefix + target + refused)
                        for target in (fifo, "/dev/null", "/dev/full")])
        # A dangling link into a missing folder, for each export that writes.
        self.check([
            (["excel", self.table, link], SAVE + link + ": No such file or directory (while opening the folder)"),
            (["xlsx", self.table, link], WRITE + link + ": No such file or directory (while opening the folder)"),
            (["txt", self.table, link], ("kesto: cannot write the text file: %s: " % link, errno.ENOENT)),
            # The page goes where the link leads, its images beside it: a
            # link that leads to nothing is refused by the tool.
            (["html", self.table, link], ("kesto: cannot write the report: %s: the symbolic link leads to %s: "
                                          % (link, self.path("gone/x.xlsx")), errno.ENOENT)),
        ])
        self.assertTrue(os.path.islink(link))
        # Nothing beside them but the report's images (written before its page).
        left = [n for n in os.listdir(self.dir) if not n.endswith((".gif", ".duz"))]
        self.assertEqual(sorted(left), ["dangling.xlsx", "fifo.xlsx", "t.csv"])

    def test_a_read_only_file_is_kept_even_for_root(self):
        target = self.path("ro.xlsx")
        with open(target, "w") as f:
            f.write("kept")
        os.chmod(target, 0o444)
        self.check([([command, self.table, target], prefix + target + ": it is read-only, and a read-only file is "
                                                                     "never replaced")
                    for command, prefix in (("excel", SAVE), ("xlsx", WRITE))])
        with open(target) as f:
            self.assertEqual(f.read(), "kept")

    def test_a_folder_without_permission_to_write(self):
        """Seen by an ordinary user."""
        if os.geteuid() != 0:
            self.skipTest("needs root to run the tool as nobody")
        os.chmod(self.dir, 0o755)
        locked = self.path("locked")
        os.mkdir(locked, 0o555)
        nobody = lambda: os.setresuid(65534, 65534, 65534)
        self.check([
            (["txt", self.table, locked + "/t.txt"],
             ("kesto: cannot write the text file: %s/t.txt: " % locked, errno.EACCES)),
            (["excel", self.table, locked + "/t.xlsx"],
             SAVE + locked + "/t.xlsx: Permission denied (while making the new file)"),
            (["xlsx", self.table, locked + "/t.xlsx"],
             WRITE + locked + "/t.xlsx: Permission denied (while making the new file)"),
        ], preexec=nobody)
        self.assertEqual(os.listdir(locked), [])

    def test_a_file_size_limit(self):
        os.mkdir(self.path("page"))
        self.check([
            (["excel", self.table, self.path("w.xlsx")],
             SAVE + self.path("w.xlsx") + ": File too large (while writing the new file)"),
            (["xlsx", self.table, self.path("w.xlsx")],
             WRITE + self.path("w.xlsx") + ": File too large (while writing the new file)"),
            (["txt", self.table, self.path("t.txt")],
             ("kesto: cannot write the text file: %s: " % self.path("t.txt"), errno.EFBIG)),
            # The images come first, and one is larger than the limit.
            (["html", self.table, self.path("page/r.htm")], (IMAGE + self.path("page/dezuroda.duz") + ": ",
                                                             errno.EFBIG)),
        ], preexec=one_block_files)
        self.assertFalse(os.path.exists(self.path("w.xlsx")))
        self.assertFalse(os.path.exists(self.path("page/r.htm")))

    def test_a_full_disk_and_a_folder_out_of_inodes(self):
        """A small tmpfs in a private mount namespace, filled with data or
        with files."""
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare for a private mount")
        mnt = self.path("mnt")
        os.mkdir(mnt)
        script = (
            'mount -t tmpfs -o size=64k,nr_inodes=16 tmpfs "$1" || exit 77\n'
            'M="$1"; K="$2"; T="$3"; cd "$M"\n'
            'for way in inodes space; do\n'
            '  if [ $way = inodes ]; then i=0; while touch f$i 2>/dev/null; do i=$((i+1)); done\n'
            '  else head -c 100000 /dev/zero > fill 2>/dev/null; fi\n'
            '  for args in "excel $T $M/w.xlsx" "xlsx $T $M/x.xlsx" "txt $T $M/t.txt" "html $T $M/r.htm"; do\n'
            '    echo "== $way $args"; $K $args 2>&1; echo "status $?"\n'
            '  done\n'
            '  rm -f ./*\n'
            'done\n')
        p = subprocess.run(["unshare", "--mount", "sh", "-c", script, "sh", mnt, KESTO, self.table],
                           capture_output=True, timeout=120, env=ENV)
        if p.returncode == 77:
            self.skipTest("no tmpfs in a private mount")
        runs = {" ".join(block.split(" ", 2)[:2]): block.split("\n", 1)[1]
                for block in p.stdout.decode().split("== ")[1:]}
        full = ": No space left on device"
        image = IMAGE + mnt + "/archcorn.gif: "
        expected = {
            "inodes excel": SAVE + mnt + "/w.xlsx" + full + " (while making the new file)",
            "inodes xlsx": WRITE + mnt + "/x.xlsx" + full + " (while making the new file)",
            "inodes txt": ("kesto: cannot write the text file: %s/t.txt: " % mnt, errno.ENOSPC),
            "inodes html": (image, errno.ENOSPC),
            "space excel": SAVE + mnt + "/w.xlsx" + full + " (while writing the new file)",
            "space xlsx": WRITE + mnt + "/x.xlsx" + full + " (while writing the new file)",
            "space txt": ("kesto: cannot write the text file: %s/t.txt: " % mnt, errno.ENOSPC),
            "space html": (image, errno.ENOSPC),
        }
        self.assertEqual(sorted(runs), sorted(expected), p.stdout)
        for name, line in expected.items():
            with self.subTest(name):
                output, status = runs[name].rsplit("status ", 1)
                self.assertEqual(status.strip(), "1")
                self.assertLine(output, line)


    def test_every_flush_failed_in_turn(self):
        """Each fsync of a workbook save and of a report's images fails in
        turn with EIO (strace -e inject=fsync:error=EIO:when=N): the export
        fails, and what stands is whole. A failed flush of the folder fails
        the save too, with the new file in place, and the tool says so."""
        if not strace_works():
            if STRICT:
                self.fail("strace is missing or cannot trace here")
            self.skipTest("strace is missing or cannot trace here")
        env = dict(ENV, ASAN_OPTIONS=":".join(filter(None, [ENV.get("ASAN_OPTIONS"), "detect_leaks=0"])))

        def export(command, target, *strace):
            trace = [STRACE, "-f", "-o", os.devnull] + list(strace)
            p = subprocess.run(trace + [KESTO, command, self.table, target], capture_output=True, env=env, timeout=60)
            return p.returncode, p.stderr.decode("utf-8", "replace")

        # The images as a report without faults writes them.
        self.assertEqual(export("html", self.path("ref.htm"), "-e", "trace=fsync")[0], 0)
        images = {n: read(self.path(n)) for n in os.listdir(self.dir) if n.endswith((".gif", ".duz"))}
        # Each file is flushed, then its folder: a workbook, or each image.
        for command, name, flushes in (("excel", "w.xlsx", 2), ("xlsx", "w.xlsx", 2),
                                       ("html", "r.htm", 2 * len(images))):
            for n in range(1, flushes + 2):
                folder = self.path("%s-%d" % (command, n))
                os.mkdir(folder)
                code, err = export(command, os.path.join(folder, name), "-e", "inject=fsync:error=EIO:when=%d" % n)
                what = "%s, fsync #%d: %s" % (command, n, err)
                left = sorted(os.listdir(folder))
                if n > flushes:
                    self.assertEqual(code, 0, what + ": more flushes than " + str(flushes))
                    continue
                self.assertEqual(code, 1, what)
                self.assertIn("Input/output error", err, what)
                self.assertEqual(err.count("\n"), 1, what)
                if command in ("excel", "xlsx"):
                    # After the folder's flush failed the workbook stands, whole.
                    self.assertEqual(left, ["w.xlsx"] if n == 2 else [], what)
                    self.assertTrue(not left or whole_package(os.path.join(folder, name)), what)
                    self.assertIn("(while flushing the folder: the file is in place but may not survive a crash)"
                                  if left else "(while flushing the new file", err, what)
                else:
                    # No page; the images before the failed flush stand, whole,
                    # and so does the one whose folder's flush failed.
                    self.assertEqual(len(left), n // 2, what)
                    self.assertEqual({i: read(os.path.join(folder, i)) for i in left},
                                     {i: images.get(i) for i in left}, what)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
