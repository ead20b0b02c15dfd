"""File names as a user types them reach the same file, in every locale:
GBK bytes, UTF-8 bytes and bytes valid in no encoding, under a GBK, a UTF-8
and the C locale, for every subcommand and for the report's images; and
a failure names them in the same bytes.
Usage: paths_test.py PATH_TO_KESTO"""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

KESTO = os.fsencode(os.path.abspath(sys.argv[1]))
TABLE = "A,BB\n1,22\n333,4\n"
IMAGES = ["archcorn.gif", "bot.gif", "btailtop.gif", "lend.gif", "dezuroda.duz",
          "rend.gif", "rhshadow.gif", "seperator.gif", "space.gif", "toparch.gif"]

# The names, as bytes: 表 in GBK, 表 in UTF-8, and bytes that no encoding
# here reads (a lone continuation byte, 0xFF).
NAMES = {
    "gbk": "表".encode("gbk"),
    "utf-8": "表é".encode("utf-8"),
    "undecodable": b"x\x80\xff\xfe",
}
LOCALES = ["zh_CN.GBK", "C.UTF-8", "C"]


def have_locale(name):
    p = subprocess.run(["locale", "-a"], capture_output=True, text=True)
    return name.lower().replace("utf-8", "utf8") in p.stdout.lower().replace("utf-8", "utf8")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(args, locale):
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANG"}
    env["LC_ALL"] = locale
    p = subprocess.run([KESTO] + args, capture_output=True, env=env, timeout=60)
    return p.returncode, p.stdout, p.stderr


class Paths(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = os.fsencode(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def test_every_name_reaches_its_file_in_every_locale(self):
        for locale in LOCALES:
            if locale == "zh_CN.GBK" and not have_locale(locale):
                continue
            for kind, name in NAMES.items():
                with self.subTest(locale=locale, name=kind):
                    self.check(locale, name)

    def check(self, locale, name):
        case = os.path.join(self.dir, os.fsencode(locale) + b"-" + name)
        os.mkdir(case)
        # The table's own name too, and a folder of that name for the images.
        table = os.path.join(case, name + b".csv")
        with open(table, "wb") as f:
            f.write(TABLE.encode())
        folder = os.path.join(case, name)
        os.mkdir(folder)
        txt, page, book = (os.path.join(folder, name + ext) for ext in (b".txt", b".htm", b".xlsx"))
        # A file already at the target is the one emptied and written.
        with open(txt, "wb") as f:
            f.write(b"old")
        expected = sorted([name + b".txt", name + b".htm", name + b".xlsx"] + [os.fsencode(i) for i in IMAGES])
        for args in ([b"txt", table, txt], [b"html", table, page], [b"excel", table, book]):
            code, _, err = run(args, locale)
            self.assertEqual((code, err), (0, b""), args)
        code, out, err = run([b"draw", table], locale)
        self.assertEqual((code, err), (0, b""))
        self.assertIn(b"333", out)
        # Exactly the files named, at the bytes given, and nothing beside.
        self.assertEqual(sorted(os.listdir(folder)), expected)
        self.assertEqual(sorted(os.listdir(case)), sorted([name, name + b".csv"]))
        self.assertIn(b"333", read(txt))
        self.assertTrue(read(page).lower().startswith(b"<html"))
        with zipfile.ZipFile(book.decode("utf-8", "surrogateescape")) as package:
            self.assertIsNone(package.testzip())

    def test_a_bare_name_puts_the_images_beside_it(self):
        name = NAMES["undecodable"]
        with open(os.path.join(self.dir, b"t.csv"), "wb") as f:
            f.write(TABLE.encode())
        env = dict(os.environ, LC_ALL="C")
        p = subprocess.run([KESTO, b"html", b"t.csv", name + b".htm"], cwd=self.dir, capture_output=True, env=env)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         sorted([b"t.csv", name + b".htm"] + [os.fsencode(i) for i in IMAGES]))

    def test_text_arguments_read_as_the_environment_gives_them(self):
        table = os.path.join(self.dir, b"t.csv")
        with open(table, "wb") as f:
            f.write(TABLE.encode())
        # Under the C locale a title is read as UTF-8, like the output.
        code, out, err = run([b"draw", b"--title", "é表".encode(), table], "C")
        self.assertEqual((code, err), (0, b""))
        self.assertIn("é表".encode(), out)
        if have_locale("zh_CN.GBK"):
            code, out, err = run([b"draw", b"--title", "表".encode("gbk"), table], "zh_CN.GBK")
            self.assertEqual((code, err), (0, b""))
            self.assertIn("表".encode("gbk"), out)
        # A title is text, not a name: bytes valid in no encoding are refused.
        code, _, err = run([b"draw", b"--title", b"\xff", table], "C")
        self.assertEqual(code, 2)
        self.assertIn(b"not valid in the environment's encoding (UTF-8)", err)

    def test_a_failure_names_the_path_as_given(self):
        """In its bytes, each "\\" the "/" that the library takes it for."""
        table = os.path.join(self.dir, b"t.csv")
        with open(table, "wb") as f:
            f.write(TABLE.encode())
        for locale in LOCALES:
            if locale == "zh_CN.GBK" and not have_locale(locale):
                continue
            for kind, name in NAMES.items():
                missing = os.path.join(self.dir, name)
                for args, line in (
                        ([b"txt", table, missing + b"\\t.txt"], b"cannot write the text file: %s/t.txt: " % missing),
                        ([b"html", table, missing + b"\\r.htm"],
                         b"cannot write the report's image, so no report was written: %s/archcorn.gif: " % missing),
                        ([b"excel", table, missing + b"\\b.xlsx"],
                         b"cannot save the workbook (result -100): %s/b.xlsx: " % missing)):
                    with self.subTest(locale=locale, name=kind, command=args[0]):
                        code, _, err = run(args, locale)
                        self.assertEqual(code, 1)
                        self.assertTrue(err.startswith(b"kesto: " + line), err)
                        self.assertEqual(err.count(b"\n"), 1, err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
