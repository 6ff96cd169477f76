# SPDX-License-Identifier: Apache-2.0
"""Tests of the archive readers: formats told from content, stamps, sentinels, units, refusals."""

import datetime
import gzip
import os
import shutil
import sys
import tempfile
import unittest

SOURCE = os.environ.get("ZAD2VORNE_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "import"))
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")

from zadimport import archives  # noqa: E402


def fixture(name: str) -> str:
    return os.path.join(FIXTURES, name)


def read(path: str, **options):
    warnings = []
    source = archives.read(path, archives.Options(**options), warnings.append)
    return source, warnings


def when(t: int) -> str:
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M")


class Stamps(unittest.TestCase):
    def test_day_counts_agree_with_the_calendar(self) -> None:
        # Every day from 1800 to 2200 and back: the oracle is Python's own calendar.
        epoch = datetime.date(1970, 1, 1).toordinal()
        for ordinal in range(datetime.date(1800, 1, 1).toordinal(), datetime.date(2200, 1, 1).toordinal(), 7):
            day = datetime.date.fromordinal(ordinal)
            n = archives.days(day.year, day.month, day.day)
            self.assertEqual(n, ordinal - epoch)
            self.assertEqual(archives.civil(n), (day.year, day.month, day.day))

    def test_times_that_are_none(self) -> None:
        for args in ((2023, 2, 29, 0), (2024, 13, 1, 0), (2024, 4, 31, 0), (2024, 1, 1, 24), (2024, 1, 1, 10, 60)):
            with self.subTest(args=args), self.assertRaises(ValueError):
                archives.stamp(*args)
        self.assertEqual(when(archives.stamp(2024, 2, 29, 23, 59)), "2024-02-29 23:59")

    def test_iso_times(self) -> None:
        rows = [("2005-09-01T01:00:00Z", "2005-09-01 01:00"), ("2005-09-01 01:00", "2005-09-01 01:00"),
                ("2025-11-01T00:00:00.000Z", "2025-11-01 00:00"), ("2025-11-01T02:30:00+02:00", "2025-11-01 00:30"),
                ("2025-11-01T00:30:00-0130", "2025-11-01 02:00"), ("2025-11-01", "2025-11-01 00:00")]
        for text, expected in rows:
            with self.subTest(text=text):
                self.assertEqual(when(archives.iso_stamp(text)), expected)
        for text in ("2025-11-01T25:00:00Z", "01/11/2025 00:00", "2025-11-01T00:00:00X"):
            with self.subTest(text=text), self.assertRaises(ValueError):
                archives.iso_stamp(text)


class Formats(unittest.TestCase):
    def setUp(self) -> None:
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def test_format_told_from_content(self) -> None:
        rows = [("ndbc_44005_2012_excerpt.dat", "ndbc", 51),
                ("ndbc_44013_realtime2_excerpt.txt", "ndbc-realtime2", 160),
                ("ndbc_yy_1998.txt", "ndbc", 8), ("ndbc_yyyy_2003.txt", "ndbc", 8),
                ("ndbc_hist_2008_tide.txt", "ndbc", 7),
                ("coops_9454460_excerpt.csv", "coops-csv", 51), ("coops_9454460_msl.json", "coops-json", 12),
                ("erddap_three_buoys.csv", "erddap", 12)]
        for name, kind, records in rows:
            with self.subTest(name=name):
                source, _ = read(fixture(name))
                self.assertEqual((source.format, len(source.records)), (kind, records))
                # The same bytes gzipped, under a name that says nothing.
                packed = os.path.join(self.dir, "download")
                with open(fixture(name), "rb") as f, open(packed, "wb") as g:
                    g.write(gzip.compress(f.read()))
                again, _ = read(packed)
                self.assertEqual((again.format, again.records), (source.format, source.records))

    def test_ndbc_header_generations_give_the_same_records(self) -> None:
        # Three layouts of the same eight lines of 44005: two-digit years (1998), YYYY without
        # minutes (2003), and YY with minutes (2012, stamped at hh:50).
        old, _ = read(fixture("ndbc_yy_1998.txt"))
        middle, _ = read(fixture("ndbc_yyyy_2003.txt"))
        new, _ = read(fixture("ndbc_44005_2012_excerpt.dat"))
        self.assertEqual([when(t) for t, _ in old.records[:2]], ["1998-01-11 09:00", "1998-01-11 10:00"])
        self.assertEqual([when(t) for t, _ in middle.records[:2]], ["2003-01-11 09:00", "2003-01-11 10:00"])
        self.assertEqual([when(t) for t, _ in new.records[:2]], ["2012-01-11 09:50", "2012-01-11 10:50"])
        self.assertEqual([v for _, v in old.records], [v for _, v in new.records[:8]])
        self.assertEqual([v for _, v in middle.records], [v for _, v in new.records[:8]])
        self.assertEqual(old.columns, ("hs", "tm", "dir", "tp"))
        self.assertEqual(new.records[0][1], ["1.77", "4.53", None, "5.56", None])

    def test_sentinels_per_column(self) -> None:
        # 44005: 999 in MWD on every line, 99.00 in WVHT, DPD, APD on two, 99.00 in TIDE on all.
        source, warnings = read(fixture("ndbc_44005_2012_excerpt.dat"))
        self.assertEqual((source.sentinels, warnings), ([2, 2, 51, 2, 51], []))
        # realtime2: MM anywhere; TIDE all MM.
        source, _ = read(fixture("ndbc_44013_realtime2_excerpt.txt"))
        self.assertEqual(source.sentinels[4], 160)
        self.assertEqual(source.reordered, 159)
        # a direction of 99 is a direction, a height of 99 is missing
        path = os.path.join(self.dir, "n.txt")
        with open(path, "w") as f:
            f.write("#YY  MM DD hh mm WVHT DPD APD MWD TIDE\n2020 01 01 00 00 99.0 99 99.00 99 99.00\n"
                    "2020 01 01 01 00 9999 999 9999.0 9999 999\n")
        source, _ = read(path)
        self.assertEqual([v for _, v in source.records], [[None, None, "99", None, None], [None] * 5])

    def test_units_and_decimals(self) -> None:
        source, warnings = read(fixture("ndbc_hist_2008_tide.txt"))
        self.assertEqual(warnings, ["%s:8: '0x' is not an integer" % fixture("ndbc_hist_2008_tide.txt")])
        self.assertEqual([v[4] for _, v in source.records], ["0.381", "0.1524", None, "-0.5334", "-1.0668",
                                                             "-0.6096", "3.045"])
        source, _ = read(fixture("erddap_three_buoys.csv"), select="EXB")
        self.assertEqual([v[2] for _, v in source.records], ["181", "181", "360", "182"])  # 180.5, 181.49, 359.5
        self.assertEqual(source.records[0][1], ["2.125", "7.0", "181", None, None])  # NaN peak period
        self.assertEqual((source.lon, source.lat), ("-8.75", "54.5"))
        source, _ = read(fixture("erddap_three_buoys.csv"), select="EXA", units={"hs": "ft"})
        self.assertEqual([v[0] for _, v in source.records], ["0.4572", "0.4953", None, "0.5715"])
        self.assertEqual([v[2] for _, v in source.records], ["256", "260", "262", "0"])  # -0.4 rounds to 0
        path = os.path.join(self.dir, "e.csv")
        with open(path, "w") as f:
            f.write("time,WaveHeight,MeanWaveDirection,sea_surface_height\nUTC,meters,degrees_true,cm\n"
                    "2024-01-01T00:00:00Z,1.23456,361.0,-125\n2024-01-01T01:00:00Z,1e-1,-1,1.5e2\n")
        source, _ = read(path)
        self.assertEqual([v for _, v in source.records], [["1.2346", None, None, None, "-1.25"],
                                                          ["0.1", None, None, None, "1.5"]])
        self.assertEqual(source.out_of_range, 2)

    def test_coops_json_and_csv(self) -> None:
        source, warnings = read(fixture("coops_9454460_msl.json"))
        self.assertEqual((source.lon, source.lat, source.sentinels[4]), ("-147.0850", "61.0233", 1))
        self.assertEqual(warnings, [f"{fixture('coops_9454460_msl.json')}:9: the time '2005-09-15 19:3x' is not "
                                    "of the form YYYY-MM-DDThh:mm:ssZ"])
        self.assertEqual([v[4] for _, v in source.records[:4]], ["-2.158", "-2.422", "-2.202", None])
        path = os.path.join(self.dir, "c.csv")
        with open(path, "w") as f:
            f.write("Date Time, Water Level, Sigma, O or I (for verified), F, R, L, Quality \n"
                    "2020-01-01 00:00,1.118,0.003,0,0,0,0,v\n2020-01-01 00:06,,0.003,0,0,0,0,v\n")
        source, _ = read(path)
        self.assertEqual((source.format, [v[4] for _, v in source.records]), ("coops-csv", ["1.118", None]))

    def test_unusable_files(self) -> None:
        def write(name: str, text: str) -> str:
            path = os.path.join(self.dir, name)
            with open(path, "w") as f:
                f.write(text)
            return path
        erddap = fixture("erddap_three_buoys.csv")
        rows = [
            (write("u1", "hello\n"), {}, "the format is not recognised (NDBC, CO-OPS JSON or CSV, ERDDAP CSV); "
             "--format names it"),
            (erddap, {"select": "EXD"}, "no station EXD in the file (it holds EXA, EXB, EXC)"),
            (write("u2", "when,WaveHeight\nUTC,m\n2024-01-01,1\n"), {"format": "erddap"},
             "no time column (columns: when, WaveHeight)"),
            (erddap, {"columns": {"time": "when"}}, "no column 'when' for time (columns: time, station, longitude, "
             "latitude, wave_height, mean_wave_period, mean_wave_direction, peak_period, air_temperature)"),
            (erddap, {"units": {"tp": "min"}, "select": "EXA"}, "the unit 'min' of tp is not one of s, sec, second, "
             "seconds"),
            (write("u3", '{"error": {"message": "No data was found."}}'), {}, "the response is an error: No data "
             "was found."),
            (write("u4", "\x1f\x8bnot gzip"), {}, None),
            (os.path.join(self.dir, "absent"), {}, "No such file or directory"),
        ]
        for path, options, message in rows:
            with self.subTest(path=path, options=options):
                with self.assertRaises(archives.Unusable) as caught:
                    read(path, **options)
                if message is not None:
                    self.assertEqual(str(caught.exception), f"{path}: {message}")


if __name__ == "__main__":
    unittest.main()
