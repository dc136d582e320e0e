"""The guide checker's reading of a guide: which commands it finds, how it compares output,
and which quoted texts it accepts. Run: python3 -m unittest discover -s tests/guide"""

import importlib.util
import os
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
_spec = importlib.util.spec_from_file_location("check_guide", os.path.join(ROOT, "scripts", "check-guide.py"))
check_guide = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_guide)


def temporary_folder(test):
    folder = tempfile.TemporaryDirectory()
    test.addCleanup(folder.cleanup)
    return folder.name


def write(folder, name, text):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


GUIDE = """# Title

```text
$ never-run --because-it-is-text
```

Prose with `$ not a command` in it.

```console
$ first --one
output line
  indented line

$ second \\
    --continued
$ third - <<'END'
Is Connected
$ not a command inside the here-document
END
OK
...
$ fourth &
```
"""


class Extraction(unittest.TestCase):
    def setUp(self):
        self.folder = temporary_folder(self)
        self.commands = check_guide.extract(write(self.folder, "guide.md", GUIDE))

    def test_only_console_blocks_run_with_continuations_and_here_documents(self):
        self.assertEqual(
            [c.text for c in self.commands],
            [
                "first --one",
                "second \\\n    --continued",
                "third - <<'END'\nIs Connected\n$ not a command inside the here-document\nEND",
                "fourth &",
            ],
        )
        self.assertEqual([c.line_no for c in self.commands], [10, 14, 16, 22])

    def test_lines_after_a_command_are_its_expected_output_without_trailing_blank_lines(self):
        self.assertEqual(self.commands[0].expected, ["output line", "  indented line"])
        self.assertEqual(self.commands[1].expected, [])
        self.assertEqual(self.commands[2].expected, ["OK", "..."])

    def test_broken_blocks_are_refused(self):
        for text in ("```console\n$ a\n", "```console\nstray output\n$ a\n```\n", "```console\n$ a <<'END'\nx\n```\n"):
            with self.subTest(text=text), self.assertRaises(SystemExit):
                check_guide.extract(write(self.folder, "bad.md", text))


class OutputComparison(unittest.TestCase):
    def test_cases(self):
        cases = [
            (["OK"], ["OK"], True),
            (["OK"], ["OK", "more"], False),
            (["OK", "Yes"], ["OK"], False),
            (["OK<..."], ["OK<Ready"], True),
            (["OK<..."], ["ERROR COM<Ready"], False),
            (["...", "last"], ["a", "b", "last"], True),
            (["...", "last"], ["a", "last", "b"], False),
            (["first", "...", "last"], ["first", "last"], True),
            (["x ... y ... z"], ["x 1 y 2 z"], True),
            (["a.b"], ["aXb"], False),  # other characters are literal
            (["[1]"], ["[1]"], True),
        ]
        for expected, actual, result in cases:
            with self.subTest(expected=expected, actual=actual):
                self.assertIs(check_guide.output_matches(expected, actual), result)

    def test_output_lines_treat_cr_lf_like_lf(self):
        self.assertEqual(check_guide.output_lines("a\r\nb\n\n"), ["a", "b"])
        self.assertEqual(check_guide.output_lines("a\rb\r\n"), ["a\rb"])  # a lone CR stays


class QuotedTexts(unittest.TestCase):
    def setUp(self):
        self.root = temporary_folder(self)
        write(
            self.root,
            "src/a.cpp",
            'auto t = QStringLiteral("Scanning USB: %d/%d Device not free");\n'
            'auto u = tr("Read Configuration Error\\n\\nThe limit store is full");\n'
            'auto v = QStringLiteral("first half, "\n                        "second half");\n',
        )
        write(self.root, "sim/b.h", 'const char* k = "Line %1 is bad";\n')

    def unknown(self, prose):
        guide = write(self.root, "guide.md", prose)
        return [q for _, q in check_guide.unknown_quotes(guide, self.root)]

    def test_program_texts_pass_with_numbers_for_placeholders_and_blanks_for_line_breaks(self):
        self.assertEqual(
            self.unknown(
                'Shows "Scanning USB: 1/2 Device not free", "Read Configuration Error The limit store\n'
                'is full", "first half, second half", "Line 7 is bad" and "Scanning USB: ... not free".'
            ),
            [],
        )

    def test_texts_the_program_does_not_have_fail(self):
        self.assertEqual(
            self.unknown('Says "Scanning USB: done" and "Line seven is bad".'),
            ["Scanning USB: done", "Line seven is bad"],
        )

    def test_quotes_in_code_are_not_program_texts(self):
        self.assertEqual(self.unknown('Run `echo "anything"`.\n\n```text\nsay "whatever"\n```\n'), [])


if __name__ == "__main__":
    unittest.main()
