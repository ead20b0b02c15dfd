"""The Debian packages of the build, made with cpack as `make package` makes
them, and checked from outside.
Usage: package_test.py lintian|dpkg CPACK BUILD_DIR WORK_DIR
  lintian  lintian reports no error on any package (its whole output is
           printed); exits 77 (skipped) when lintian is not installed
  dpkg     dpkg installs the packages into a scratch root, where they lie
           as Debian lays a library out, and removes them again leaving
           nothing behind, not even an entry on dpkg's books; and every
           file `cmake --install` installs is in one of the packages"""
import glob
import os
import shutil
import subprocess
import sys
import unittest

MODE, CPACK, BUILD, WORK = sys.argv[1:5]
SKIP = 77
RUNTIME, DEV, TOOL = "libkestorudezodoro18-2", "libkestorudezodoro18-dev", "kesto"
CRUNTIME, PYTHON = "libkestorudezodoro18c1", "python3-kesto"


def run(*args, check=True):
    result = subprocess.run(args, capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(args)}: exit status {result.returncode}\n{result.stdout}{result.stderr}")
    return result


def make_packages():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    run(CPACK, "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", "DEB", "-B", os.path.join(WORK, "cpack"))
    debs = sorted(glob.glob(os.path.join(WORK, "cpack", "*.deb")))
    return {run("dpkg-deb", "-f", deb, "Package").stdout.strip(): deb for deb in debs}


def multiarch():
    for command in (["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], ["gcc", "-print-multiarch"]):
        if shutil.which(command[0]):
            return run(*command).stdout.strip()
    raise unittest.SkipTest("neither dpkg-architecture nor gcc says the multiarch name")


class Lintian(unittest.TestCase):
    def test_no_errors(self):
        debs = make_packages()
        self.assertEqual(sorted(debs), sorted([RUNTIME, CRUNTIME, DEV, TOOL, PYTHON]))
        result = run("lintian", "--fail-on", "error", "--tag-display-limit", "0", *debs.values(), check=False)
        print(result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, "lintian reports errors:\n" + result.stdout)


class Dpkg(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.debs = make_packages()
        cls.root = os.path.join(WORK, "root")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(cls.root, "var/lib/dpkg", folder))
        open(os.path.join(cls.root, "var/lib/dpkg/status"), "w").close()

    def dpkg(self, *args):
        # The scratch root has no libc6 or libstdc++6 on its books: their
        # dependencies are the one thing let through.
        return run("dpkg", f"--root={self.root}", f"--log={WORK}/dpkg.log", "--force-not-root",
                   "--force-depends", *args)

    def status(self, package):
        query = run("dpkg-query", f"--root={self.root}", "-W", "-f=${db:Status-Abbrev}", package, check=False)
        return query.stdout.strip() if query.returncode == 0 else "not known"

    def left(self):
        """What the root holds besides dpkg's own books."""
        books = {"var", "var/lib", "var/lib/dpkg"}
        found = []
        for top, dirs, files in os.walk(self.root):
            for name in dirs + files:
                rel = os.path.relpath(os.path.join(top, name), self.root)
                if rel not in books and not rel.startswith("var/lib/dpkg/"):
                    found.append(rel)
        return found

    def test_every_installed_file_is_in_a_package(self):
        tree = os.path.join(WORK, "tree")
        run("cmake", "--install", BUILD, "--prefix", tree)
        installed = set()
        for top, dirs, files in os.walk(tree):
            installed.update(os.path.relpath(os.path.join(top, name), tree) for name in files)
        packed = set()
        for deb in self.debs.values():
            for line in run("dpkg-deb", "-c", deb).stdout.splitlines():
                path = line.split(None, 5)[5].split(" -> ")[0]
                if not path.endswith("/"):
                    packed.add(os.path.relpath(path, "./usr"))
        self.assertEqual(sorted(installed - packed), [], "installed, but in no package")

    def test_install_lays_out_and_remove_leaves_nothing(self):
        self.dpkg("--install", *self.debs.values())
        for package in self.debs:
            self.assertEqual(self.status(package), "ii", package)

        # Every package has its copyright file and Debian changelog.
        for package in self.debs:
            for name in ("copyright", "changelog.Debian.gz"):
                self.assertTrue(os.path.isfile(os.path.join(self.root, "usr/share/doc", package, name)),
                                f"{package}: no {name}")

        # The shared library in the multiarch folder under its soname, in
        # the runtime package; the link a linker uses in the -dev package.
        libdir = os.path.join(self.root, "usr/lib", multiarch())
        soname = os.path.join(libdir, "libKestoRudezoDoro18.so.2")
        self.assertTrue(os.path.islink(soname))
        dynamic = run("readelf", "-d", soname).stdout
        self.assertIn("Library soname: [libKestoRudezoDoro18.so.2]", dynamic)
        owners = run("dpkg-query", f"--root={self.root}", "-S", "/usr/lib/" + multiarch() + "/libKestoRudezoDoro18.so.2",
                     "/usr/lib/" + multiarch() + "/libKestoRudezoDoro18.so").stdout
        self.assertIn(f"{RUNTIME}: /usr/lib/{multiarch()}/libKestoRudezoDoro18.so.2\n", owners)
        self.assertIn(f"{DEV}: /usr/lib/{multiarch()}/libKestoRudezoDoro18.so\n", owners)
        owners = run("dpkg-query", f"--root={self.root}", "-S", "/usr/lib/" + multiarch() + "/libKestoRudezoDoro18C.so.1",
                     "/usr/lib/python3/dist-packages/kesto/__init__.py").stdout
        self.assertIn(f"{CRUNTIME}: /usr/lib/{multiarch()}/libKestoRudezoDoro18C.so.1\n", owners)
        self.assertIn(f"{PYTHON}: /usr/lib/python3/dist-packages/kesto/__init__.py\n", owners)

        # The static library keeps its symbols but no debug sections.
        archive = os.path.join(libdir, "libkesto_static.a")
        sections = run("readelf", "-S", "-W", archive).stdout
        self.assertIn(".symtab", sections)
        self.assertNotIn(".debug_", sections)

        self.dpkg("--remove", PYTHON, TOOL, DEV, CRUNTIME, RUNTIME)
        for package in self.debs:
            self.assertEqual(self.status(package), "not known", f"{package} is still on dpkg's books")
        self.assertEqual(self.left(), [], "left behind in the root")


if __name__ == "__main__":
    if MODE == "lintian" and not shutil.which("lintian"):
        print("lintian is not installed (scripts/install-deps installs it): skipped")
        sys.exit(SKIP)
    case = {"lintian": Lintian, "dpkg": Dpkg}[MODE]
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
    sys.exit(0 if unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite).wasSuccessful() else 1)
