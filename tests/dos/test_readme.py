"""README.TXT, the text for DOS users in the release zip: CR LF line ends,
at most 78 columns, plain ASCII, every heading in its contents, and it
names every INI keyword the parser knows and every button name of both
programs with its code. The messages its troubleshooting and its list of
messages quote are ones the programs can print (messages.py reads them
out of the sources).

The keywords are read out of src/core/parseini.cpp and the button names
out of the profiles' table (src/core/profiles.def, profiles.py), so a
command or name added there without a word in README.TXT fails here.

README.md, HACKING.md and docs/*.md: every link between them, and to a
heading of one, arrives.
"""
import glob
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import messages  # noqa: E402
import profiles  # noqa: E402

# The DOSes this suite runs on, a test on each (tests/dos/CMakeLists.txt).
# It runs no DOS, so it runs once.
DOSES = ("dosbox",)

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
README = os.path.join(ROOT, "README.TXT")
PARSER = os.path.join(ROOT, "src", "core", "parseini.cpp")
WIDTH = 78


def array_body(source, declaration):
    """The text between the braces of the array that starts with declaration."""
    start = source.index(declaration)
    start = source.index("{", start + len(declaration) - 1)
    end = source.index("\n};", start)
    return source[start + 1:end]


def keywords(source):
    return re.findall(r'^\s*\{"([^"]+)",', array_body(source, "const KEYWORD keywords[] = {"),
                      re.MULTILINE)


def button_names(table):
    """(name, code) of a profile's button-name table (buttonNamesA is
    profile A's), in lookup order."""
    return profiles.row(table[len("buttonNames"):]).button_names


def mentions(text, word):
    """word stands in text on its own, not as part of a longer word."""
    return re.search(r"(?<![\w#])%s(?![\w#])" % re.escape(word), text, re.IGNORECASE) is not None


class ReadmeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(README, "rb") as f:
            cls.data = f.read()
        with open(PARSER, encoding="ascii") as f:
            cls.source = f.read()
        cls.text = cls.data.decode("ascii", errors="replace")

    def test_ascii_only(self):
        for number, line in enumerate(self.data.split(b"\r\n"), 1):
            bad = [b for b in line if b >= 0x7F or b < 0x20]
            self.assertEqual(bad, [], "line %d has bytes other than printable ASCII" % number)

    def test_cr_lf_line_ends_only(self):
        self.assertTrue(self.data.endswith(b"\r\n"), "the last line ends with CR LF")
        for number, line in enumerate(self.data.split(b"\r\n"), 1):
            self.assertNotIn(b"\n", line, "line %d has an LF without CR" % number)
            self.assertNotIn(b"\r", line, "line %d has a CR without LF" % number)

    def test_lines_fit_the_screen(self):
        for number, line in enumerate(self.data.split(b"\r\n"), 1):
            self.assertLessEqual(len(line), WIDTH, "line %d: %r" % (number, line))

    def test_git_keeps_the_line_ends(self):
        with open(os.path.join(ROOT, ".gitattributes")) as f:
            rules = [line.split() for line in f]
        self.assertIn(["README.TXT", "-text"], rules)

    def test_every_ini_keyword(self):
        found = keywords(self.source)
        self.assertGreater(len(found), 30, "the keyword table was not found")
        for keyword in found:
            with self.subTest(keyword=keyword):
                if keyword == "#":
                    self.assertIn('"#"', self.text)
                else:
                    self.assertTrue(mentions(self.text, keyword), keyword)

    def test_every_button_name_with_its_code(self):
        for table in ["buttonNames" + row.name for row in profiles.rows()]:
            names = button_names(table)
            self.assertGreater(len(names), 30, table + " was not found")
            for name, code in names:
                with self.subTest(table=table, name=name):
                    # In the tables of README.TXT: the name, blanks, the code.
                    found = re.search(r"(?<!\w)%s +%d(?!\d)" % (name, code), self.text)
                    self.assertTrue(found, "%s with code %d is not in README.TXT" % (name, code))


def section(text, number):
    """The text of the numbered section, without its heading."""
    start = re.search(r"^%d\. [^\n]+\n-+\n" % number, text, re.M)
    end = re.search(r"^(?:%d\. |Appendix)[^\n]+\n-+\n" % (number + 1), text, re.M)
    return text[start.end():end.start()]


class GuideTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(README, "rb") as f:
            cls.text = f.read().decode("ascii").replace("\r\n", "\n")
        cls.formats = messages.formats()

    def test_every_heading_is_in_the_contents(self):
        headings = [m.group(1) for m in re.finditer(r"^([^\n]+)\n(-+)$", self.text, re.M)
                    if len(m.group(2)) == len(m.group(1))]
        contents = self.text[self.text.index("\nContents\n") + len("\nContents\n"):]
        contents = contents[:contents.index("\n\n\n")]
        listed = [line.strip() for line in contents.splitlines() if line.strip()]
        self.assertGreater(len(headings), 20)
        self.assertEqual(headings, listed)

    def test_troubleshooting_quotes_messages_the_programs_print(self):
        # Quotes there are messages only, quoted as they are printed.
        flat = re.sub(r"\s*\n\s*", " ", section(self.text, 12))
        quotes = re.findall(r'"([^"]+)"', flat)
        self.assertGreater(len(quotes), 15)
        for quote in quotes:
            with self.subTest(quote=quote):
                self.assertTrue(messages.can_print(quote, self.formats), quote)

    def test_every_listed_message_is_one_the_programs_print(self):
        # Each message stands two blanks in, its explanation six.
        listed, current = [], None
        for line in section(self.text, 19).splitlines():
            if re.match(r"^  \S", line):
                current = line.strip() if current is None else current + " " + line.strip()
            else:
                if current:
                    listed.append(current)
                current = None
        self.assertGreater(len(listed), 30)
        for message in listed:
            with self.subTest(message=message):
                self.assertTrue(messages.can_print(message, self.formats), message)


def anchor(heading):
    """The anchor a Markdown renderer gives a heading: lower case, its
    punctuation dropped, blanks as hyphens."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


class MarkdownLinksTest(unittest.TestCase):
    """README.md, HACKING.md and the topics in docs/ link to each other:
    every link to a file of the tree finds it, and one to a heading of a
    guide finds the heading."""

    def test_every_link_into_the_tree_arrives(self):
        paths = ["README.md", "HACKING.md"] + sorted(
            os.path.relpath(p, ROOT) for p in glob.glob(os.path.join(ROOT, "docs", "*.md")))
        headings = {}
        for path in paths:
            with open(os.path.join(ROOT, path), encoding="ascii") as f:
                headings[path] = {anchor(h) for h in re.findall(r"^#+ (.+)$", f.read(), re.M)}
        checked = 0
        for path in paths:
            with open(os.path.join(ROOT, path), encoding="ascii") as f:
                text = f.read()
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"[a-z]+:", target):
                    continue
                checked += 1
                with self.subTest(guide=path, link=target):
                    name, _, part = target.partition("#")
                    to = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
                    self.assertTrue(os.path.exists(os.path.join(ROOT, to)), to)
                    if part:
                        self.assertIn(part, headings.get(to, set()), to)
        self.assertGreater(checked, 10, "no links were found")


class ProfileTextsTest(unittest.TestCase):
    """Every game profile in the texts that name them all: the manual pages
    and the packaging texts take their words from the table when they are
    made (profiles.fill), ZAVIWIN.TXT is written by hand and checked."""

    TEMPLATES = ("docs/zavilink.1.scd", "docs/zavitune.1.scd", "packaging/control", "packaging/FILE_ID.DIZ",
                 "web/index.html")
    NAMES_NO_GAME = ("web/index.html",)   # the page's title names the programs alone

    def test_windows_notes_name_every_profile(self):
        with open(os.path.join(ROOT, "ZAVIWIN.TXT"), encoding="ascii") as f:
            text = f.read()
        title = text.splitlines()[0]
        choices = next(p for p in text.split("\n\n") if p.startswith("--profile "))
        for row in profiles.rows():
            with self.subTest(profile=row.name):
                self.assertTrue(mentions(title, row.program), "the title names " + row.program)
                self.assertRegex(choices, r"\b%s\b[^;]*? as %s\b" % (row.name, row.program),
                                 "--profile names %s as %s" % (row.name, row.program))

    def test_made_texts_name_every_profile(self):
        # The table's rows, and with one row more (HACKING.md's example).
        table = profiles.rows()
        third = table[0]._replace(name="C", program="ZAVIRIFT", com="ZAVIRIFT.COM", ini="ZAVIRIFT.INI",
                                  application="rift.exe", ininame="zavirift.ini")
        for rows in (table, table + [third]):
            for template in self.TEMPLATES:
                with self.subTest(profiles=len(rows), template=template):
                    with open(os.path.join(ROOT, template), encoding="ascii") as f:
                        text = profiles.fill(f.read(), rows)
                    for placeholder in profiles.texts(rows):
                        self.assertNotIn(placeholder, text)
                    for row in rows:
                        self.assertTrue(mentions(text, row.program), row.program)
                        if template not in self.NAMES_NO_GAME:
                            self.assertIn(row.application, text)


if __name__ == "__main__":
    unittest.main()
