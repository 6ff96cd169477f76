# SPDX-License-Identifier: Apache-2.0
"""Tests of the station list: texts quoted so they read back, records of a list read as they stand."""

import os
import sys
import unittest

SOURCE = os.environ.get("ZAD2VORNE_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "import"))

from zadimport import station_list  # noqa: E402


class StationList(unittest.TestCase):
    def test_quoting(self) -> None:
        rows = [("44013", "44013"), ("M2_2025-26.txt", "M2_2025-26.txt"),
                ("44013 realtime.txt", "'44013 realtime.txt'"),
                ("a,b", "'a,b'"), ("a;b", "'a;b'"), ("data/x.txt", "'data/x.txt'"), ("3*x", "'3*x'"),
                ("x3*", "x3*"), ("O'Brien", "'O''Brien'"), ('say "hi"', "'say \"hi\"'"), ("", "''"), ("a\tb", "'a\tb'")]
        for text, quoted in rows:
            with self.subTest(text=text):
                self.assertEqual(station_list.quote(text), quoted)
                values = []
                station_list.scan(quoted + " rest", values, "list", 3)
                self.assertEqual(values[0], text)

    def test_a_list_read_as_it_stands(self) -> None:
        text = ("3 stations\r\nstnid filename lon lat datum conv\r\n"
                "44005  44005_2012.txt  -69.127  43.201  none  -9999\r\n"
                "'B 2', 'b 2.txt', 1.5,\n  2.5 MLLW 0.1 extra\n"
                "C3 data/c3.txt 1 2 none 0 / the slash ends it\n"
                "not read\n")
        entries = station_list.read("list", text)
        self.assertEqual([(e.stnid, e.filename) for e in entries],
                         [("44005", "44005_2012.txt"), ("B 2", "b 2.txt"), ("C3", "data")])
        self.assertEqual(entries[1].text, "'B 2', 'b 2.txt', 1.5,\n  2.5 MLLW 0.1 extra\n")
        self.assertEqual(station_list.write(entries[:1]), "1\n" + station_list.HEADER +
                         "44005  44005_2012.txt  -69.127  43.201  none  -9999\r\n")

    def test_lists_that_cannot_be_read(self) -> None:
        rows = [("", "list:1: no station count"), ("x\n", "list:1: no station count"),
                ("2\n", "list:2: no header line"),
                ("2\nh\nA a 1 2 none 0\n", "list:3: the list ends before its 2 stations"),
                ("1\nh\n'A a 1 2 none 0\n", "list:3: a quoted text without its closing quote")]
        for text, message in rows:
            with self.subTest(text=text), self.assertRaises(station_list.ListError) as caught:
                station_list.read("list", text)
            self.assertEqual(str(caught.exception), message)
        self.assertEqual(station_list.read("list", "0\nh\n"), [])

    def test_record_and_unfit_texts(self) -> None:
        self.assertEqual(station_list.record("M 2", "M_2.txt", "-5.43", "53.48", "none", "-9999"),
                         "'M 2'  M_2.txt  -5.43  53.48  none  -9999\n")
        self.assertIsNone(station_list.unfit_text("x" * 120))
        self.assertEqual(station_list.unfit_text("x" * 121), "longer than 120 characters")
        self.assertEqual(station_list.unfit_text("a\nb"), "holds a control character")
        self.assertEqual(station_list.unfit_text(" a"), "begins or ends with a blank")


if __name__ == "__main__":
    unittest.main()
