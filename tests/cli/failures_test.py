"""Each way a write fails is named by the tool with its cause: a target that
is no regular file, a dangling link, a read-only file, a file-size limit, a
full disk and a folder out of inodes, for the workbook (the server's own
step and errno), the text file and the report with its images; and each
flush to the disk, a folder's included, failed in turn by strace.
Usage: failures_test.py PATH_TO_KESTO"""
import os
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
STRACE = shutil.which("strace")
# Where CI is set, a missing witness fails the test instead of skipping it.
STRICT = bool(os.environ.get("CI"))
# Big enough to pass a file-size limit of one block with any export.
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

    def check(self, cases, preexec=None):
        for args, fragments in cases:
            with self.subTest(args=args):
                code, err = run(args, preexec)
                self.assertEqual(code, 1, err)
                last = err.splitlines()[-1]
                self.assertTrue(last.startswith("kesto: "), err)
                for fragment in fragments:
                    self.assertIn(fragment, last)
                self.assertNotIn("no cause could be found", err)
                self.assertNotIn("an unexpected error", err)

    def test_targets_that_are_no_regular_file(self):
        fifo = self.path("fifo.xlsx")
        os.mkfifo(fifo)
        link = self.path("dangling.xlsx")
        os.symlink(self.path("gone/x.xlsx"), link)
        self.check([
            (["excel", self.table, fifo], [fifo + " is a FIFO", "only a regular file is replaced"]),
            (["excel", self.table, "/dev/null"], ["/dev/null is a device"]),
            (["excel", self.table, "/dev/full"], ["/dev/full is a device"]),
        ])
        # A dangling link into a missing folder, for each export that writes.
        dangling = [link + " (a symbolic link to " + self.path("gone/x.xlsx") + ")",
                    "the folder " + self.path("gone") + " does not exist"]
        self.check([([command, self.table, link], dangling) for command in ("excel", "txt", "html")])
        self.assertTrue(os.path.islink(link))
        # Nothing beside them but the report's images (written before its page).
        left = [n for n in os.listdir(self.dir) if not n.endswith((".gif", ".duz"))]
        self.assertEqual(sorted(left), ["dangling.xlsx", "fifo.xlsx", "t.csv"])

    def test_a_read_only_file_is_kept_even_for_root(self):
        target = self.path("ro.xlsx")
        with open(target, "w") as f:
            f.write("kept")
        os.chmod(target, 0o444)
        self.check([(["excel", self.table, target], [target + " is read-only"])])
        with open(target) as f:
            self.assertEqual(f.read(), "kept")

    def test_a_file_size_limit(self):
        os.mkdir(self.path("page"))
        limit = "the file-size limit (ulimit -f)"
        self.check([
            (["excel", self.table, self.path("w.xlsx")], ["result -100", limit]),
            (["txt", self.table, self.path("t.txt")], ["t.txt", "beyond the file size allowed"]),
            # The images come first, and the logo is larger than the limit.
            (["html", self.table, self.path("page/r.htm")], ["its images could not be written", limit]),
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
            '  for args in "excel $T $M/w.xlsx" "txt $T $M/t.txt" "html $T $M/r.htm"; do\n'
            '    echo "== $way $args"; $K $args 2>&1; echo "status $?"\n'
            '  done\n'
            '  rm -f ./*\n'
            'done\n')
        p = subprocess.run(["unshare", "--mount", "sh", "-c", script, "sh", mnt, KESTO, self.table],
                           capture_output=True, timeout=120, env=ENV)
        if p.returncode == 77:
            self.skipTest("no tmpfs in a private mount")
        out = p.stdout.decode()
        runs = {block.split("\n", 1)[0].split(" ")[0] + " " + block.split("\n", 1)[0].split(" ")[1]: block
                for block in out.split("== ")[1:]}
        inodes = "the file system holding " + mnt + " has no free inodes left"
        full = "the disk holding " + mnt + " is full"
        expected = {
            "inodes excel": ["result -100", inodes],
            "inodes txt": ["the text file", inodes],
            "inodes html": ["its images cannot be created in the folder " + mnt, inodes],
            "space excel": ["result -100", full],
            "space txt": ["t.txt", "there is not enough space on the disk"],
            "space html": ["its images could not be written", full],
        }
        self.assertEqual(sorted(runs), sorted(expected), out)
        for name, fragments in expected.items():
            block = runs[name]
            self.assertIn("status 1", block, block)
            for fragment in fragments:
                self.assertIn(fragment, block, block)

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
        for command, name, flushes in (("excel", "w.xlsx", 2), ("html", "r.htm", 2 * len(images))):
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
                self.assertIn("input/output error", err.lower(), what)
                if command == "excel":
                    # After the folder's flush failed the workbook stands, whole.
                    self.assertEqual(left, ["w.xlsx"] if n == 2 else [], what)
                    self.assertTrue(not left or whole_package(os.path.join(folder, name)), what)
                    self.assertIn("its folder could not be flushed" if left else "nothing was saved", what)
                else:
                    # No page; the images before the failed flush stand, whole,
                    # and so does the one whose folder's flush failed.
                    self.assertEqual(len(left), n // 2, what)
                    self.assertEqual({i: read(os.path.join(folder, i)) for i in left},
                                     {i: images.get(i) for i in left}, what)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
