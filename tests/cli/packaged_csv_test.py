"""CSV files as ten Debian packages ship them, each read by the tool as a
new user would: exported with the options its shape needs (comment lines,
records of uneven length, tabs found without -d, another encoding, no
caption record), a value of it in the text file. A file that is not
installed is skipped, unless CI is set: the packages are in
scripts/deps.d/csv-files.txt.
Usage: packaged_csv_test.py PATH_TO_KESTO"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

KESTO = os.path.abspath(sys.argv[1])
PY = "/usr/lib/python3/dist-packages/"
TABS = "kesto: %s: the fields are separated by tabs, as its first lines show (-d names another delimiter)\n"

FILES = [
    # (package, file, options, a value of the file, what standard error
    # says besides a warning of the marks shown for line breaks and tabs,
    # the option that the refusal without the options names)
    ("distro-info-data", "/usr/share/distro-info/debian.csv", [], "bookworm", "", None),
    ("ieee-data", "/usr/share/ieee-data/oui.csv", [], "Organization Name", "", None),
    # Comment lines among the records, and a record whose comment at its
    # end holds a comma: a field more.
    ("gdal-data", "/usr/share/gdal/ozi_datum.csv", ["--comment", "#", "--flexible"], "Adindan", "", "--flexible"),
    ("python-matplotlib-data", "/usr/share/matplotlib/mpl-data/sample_data/Stocks.csv", ["--comment", "#"],
     "GOOGL", "", "--comment"),
    ("python3-vega-datasets", PY + "vega_datasets/_data/seattle-weather.csv", [], "precipitation", "", None),
    # A first line of counts and class names, shorter than the records.
    ("python3-sklearn", PY + "sklearn/datasets/data/breast_cancer.csv", ["--flexible"], "malignant", "",
     "--flexible"),
    ("python3-statsmodels", PY + "statsmodels/datasets/anes96/anes96.csv", [], "popul", TABS, None),
    # Its comment lines, without --comment, are short records.
    ("python3-numpy", PY + "numpy/core/tests/data/umath-validation-set-exp.csv", ["--comment", "#"],
     "ulperrortol", "", None),
    ("python3-astropy", PY + "astropy/coordinates/tests/accuracy/data/icrs_fk5.csv", ["--comment", "#"],
     "equinox_fk5", "", "--comment"),
    # A dictionary's source in EUC-JP, without a caption record.
    ("mecab-ipadic", "/usr/share/mecab/dic/ipadic/Adnominal.csv", ["-e", "EUC-JP", "--no-header"], "連体詞", "",
     "--encoding"),
]


def run(args):
    env = dict(os.environ, LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    p = subprocess.run([KESTO] + args, capture_output=True, env=env, timeout=120)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


class PackagedFiles(unittest.TestCase):
    def test_each_file_exports(self):
        with tempfile.TemporaryDirectory() as folder:
            target = os.path.join(folder, "out.txt")
            for package, path, options, value, message, needed in FILES:
                with self.subTest(package=package, path=path):
                    if not os.path.exists(path):
                        if os.environ.get("CI"):
                            self.fail("%s is missing: install %s (scripts/install-deps)" % (path, package))
                        self.skipTest("%s is not installed" % package)
                    code, out, err = run(["txt"] + options + [path, target])
                    lines = [l for l in err.splitlines(True) if not l.startswith("kesto: warning: ")]
                    self.assertEqual((code, out, "".join(lines)), (0, b"", message % path if message else ""))
                    with open(target, encoding="utf-8") as text:
                        self.assertIn(value, text.read())
                    # Without the options the file needs, it is refused with
                    # its line and the option that takes it.
                    if needed:
                        code, _, err = run(["txt", path, target])
                        self.assertEqual(code, 2)
                        self.assertRegex(err, r"^kesto: %s: line \d+: .*%s" % (re.escape(path), needed))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
