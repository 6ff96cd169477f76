# SPDX-License-Identifier: Apache-2.0
"""Tests of the hourly data lines: first file wins, nearest hh:00 per quantity, the level shift."""

import os
import sys
import unittest
from decimal import Decimal

SOURCE = os.environ.get("ZAD2VORNE_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "import"))

from zadimport import archives, hours  # noqa: E402

T0 = archives.stamp(2022, 4, 21, 0)


def source(*records) -> archives.Source:
    """A file's records: (minutes after 2022-04-21 00:00, hs, tm, dir, tp, watlev)."""
    s = archives.Source("x")
    s.records = [(T0 + 60 * m, list(values)) for m, *values in records]
    return s


class HourlyLines(unittest.TestCase):
    def test_each_quantity_from_the_record_nearest_the_full_hour_that_has_it(self) -> None:
        # Newest first, as realtime2 writes it; hs at :40 and :50, tp only at :50, watlev at :00.
        buoy = source((110, None, None, None, "9", None), (100, "0.6", "3.2", "99", None, None),
                      (60, None, None, None, None, "0.3"), (50, "0.5", "3.1", None, "7", None),
                      (40, "0.4", None, "100", None, None), (10, None, None, None, None, None),
                      (0, None, None, None, None, "0.2"))
        station = hours.make([buoy], None)
        self.assertEqual(station.lines, [hours.HEADER, "04/21/2022 00 0.4 3.1 100 7 0.2\n",
                                         "04/21/2022 01 0.6 3.2 99 9 0.3\n"])
        self.assertEqual((station.records, station.left_out, station.duplicates), (7, 1, 0))
        self.assertEqual((station.first, station.last), ("2022-04-21 00", "2022-04-21 01"))

    def test_the_file_named_first_wins_value_by_value(self) -> None:
        buoy = source((0, "1.0", "5", "90", "8", None), (0, "1.1", None, None, None, None))
        gauge = source((0, None, None, None, None, "0.5"), (0, "9.9", None, None, None, "0.7"),
                       (60, None, None, None, None, "0.6"))
        station = hours.make([buoy, gauge], None)
        self.assertEqual(station.lines[1:], ["04/21/2022 00 1.0 5 90 8 0.5\n",
                                             "04/21/2022 01 -999 -999 -999 -999 0.6\n"])
        self.assertEqual(station.duplicates, 2)  # 1.1 of the buoy's own second line; 9.9 and 0.7 of the gauge

    def test_level_shift(self) -> None:
        no = hours.NO_OFFSET
        rows = [  # levels, user conv, shift, conv written
            (["0.5", "-0.999"], None, 0, no),
            (["0.5", "-0.999"], Decimal("0.25"), 0, Decimal("0.25")),
            (["0.5", "-1"], None, 1, Decimal(-1)),
            (["0.5", "-1.0001"], None, 1, Decimal(-1)),
            (["-2"], None, 2, Decimal(-2)),
            (["-2.5"], Decimal("0.1"), 2, Decimal("-1.9")),
            (["-1.5"], no, 1, Decimal(-1)),                 # -9999 given is no offset
            (["-1.5"], Decimal(-9998), 2, Decimal(-10000)),  # -9998 - 1 would read as no offset
            ([], Decimal("0.3"), 0, Decimal("0.3")),
        ]
        for levels, conv, shift, written in rows:
            with self.subTest(levels=levels, conv=conv):
                got = hours.level_shift(levels, conv)
                self.assertEqual((got[0], got[2]), (shift, written))

    def test_shifted_lines_hold_the_level_plus_the_shift(self) -> None:
        gauge = source((0, None, None, None, None, "-2.158"), (60, None, None, None, None, "1.5"),
                       (120, None, None, None, None, None))
        station = hours.make([gauge], Decimal("0.1"))
        self.assertEqual(station.lines[1:], ["04/21/2022 00 -999 -999 -999 -999 -0.158\n",
                                             "04/21/2022 01 -999 -999 -999 -999 3.5\n",
                                             "04/21/2022 02 -999 -999 -999 -999 -999\n"])
        self.assertEqual((station.shift, station.conv, station.lowest), (2, Decimal("-1.9"), Decimal("-2.158")))


if __name__ == "__main__":
    unittest.main()
