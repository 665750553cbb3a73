#!/usr/bin/env python3
"""Tests of footprint.py: the budgets and the README's generated table."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import footprint  # noqa: E402

ROWS = [
    ("libvekg.so.1.0.0", "-", 102400, 2048, 4096),
    ("libpng16.so.16.39.0", "libvekg.so.1.0.0", 197288, 1252, 16),
]
FIGURES = "".join("\t".join(str(x) for x in row) + "\n" for row in ROWS)
README = f"# Title\n\nBefore.\n\n{footprint.BEGIN}\nold table\n{footprint.END}\n\nAfter.\n"


class Budget(unittest.TestCase):
    def test_limits(self):
        cases = [  # text, bss, text budget, bss budget, faults
            (102400, 4096, 102400, 4096, 0),
            (102401, 4096, 102400, 4096, 1),
            (102400, 4097, 102400, 4096, 1),
            (102401, 4097, 102400, 4096, 2),
        ]
        for text, bss, text_budget, bss_budget, faults in cases:
            rows = [("libvekg.so", "-", text, 0, bss)]
            with self.subTest(text=text, bss=bss):
                self.assertEqual(len(footprint.over_budget(rows, text_budget, bss_budget)), faults)


class Readme(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.figures = os.path.join(self.dir.name, "footprint.txt")
        self.readme = os.path.join(self.dir.name, "README.md")
        with open(self.figures, "w") as f:
            f.write(FIGURES)
        with open(self.readme, "w") as f:
            f.write(README)

    def tearDown(self):
        self.dir.cleanup()

    def run_tool(self, *args):
        return footprint.main(list(args))

    def read_readme(self):
        with open(self.readme) as f:
            return f.read()

    def test_written_table_passes_the_check_and_keeps_the_rest(self):
        self.assertEqual(self.run_tool("readme", "--check", self.figures, self.readme), 1)
        self.assertEqual(self.run_tool("readme", self.figures, self.readme), 0)
        self.assertEqual(self.run_tool("readme", "--check", self.figures, self.readme), 0)
        text = self.read_readme()
        self.assertTrue(text.startswith("# Title\n\nBefore.\n\n"))
        self.assertTrue(text.endswith(f"{footprint.END}\n\nAfter.\n"))
        self.assertIn("| `libvekg.so.1.0.0` |  | 102 400 | 2 048 | 4 096 |", text)
        self.assertIn("| `libpng16.so.16.39.0` | `libvekg.so.1.0.0` | 197 288 |", text)

    def test_check_sees_one_changed_figure(self):
        self.run_tool("readme", self.figures, self.readme)
        with open(self.figures, "w") as f:
            f.write(FIGURES.replace("\t1252\t", "\t1253\t"))
        self.assertEqual(self.run_tool("readme", "--check", self.figures, self.readme), 1)

    def test_bad_inputs_are_refused(self):
        cases = [  # readme text, figures text
            ("no markers\n", FIGURES),
            (f"{footprint.BEGIN}\nno end\n", FIGURES),
            (f"{footprint.BEGIN}\n{footprint.END}\n{footprint.BEGIN}\n", FIGURES),
            (README, "libvekg.so\t-\t1\t2\n"),
            (README, "libpng.so\t-\t1\t2\t3\n"),
            (README, ""),
        ]
        for readme, figures in cases:
            with self.subTest(readme=readme, figures=figures):
                with open(self.readme, "w") as f:
                    f.write(readme)
                with open(self.figures, "w") as f:
                    f.write(figures)
                self.assertEqual(self.run_tool("readme", self.figures, self.readme), 2)
                self.assertEqual(self.read_readme(), readme)


if __name__ == "__main__":
    unittest.main()
