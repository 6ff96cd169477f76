# SPDX-License-Identifier: Apache-2.0
"""Tests of the vorne reader: the example and quick-network files, record fields, malformed files."""

import math
import os
import sys
import tempfile
import unittest

import numpy as np

SOURCE = os.environ.get("ZAD2VORNE_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "plot"))
import vorne  # noqa: E402

EXAMPLES = os.path.join(SOURCE, "examples", "expected")
QUICK = os.path.join(SOURCE, "tests", "golden", "quick")
HS_HEADER = " % VORNE generic format - Wave Height\r\n % year month day hour min sec hs (m)\r\n ZAD UTC NAVD\r\n"
DIR_HEADER = (" % VORNE generic format - Wave Direction\r\n % year month day hour min sec dir (degrees)\r\n"
              " ZAD UTC NAVD\r\n")
STATION = " ST1   28.867000000000001       -90.420000000000002     \r\n"
DATE = "   2010      1     14      7      0      0"


class TempFiles(unittest.TestCase):
    """A test case with a temporary directory for the files it writes."""

    def setUp(self) -> None:
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, text: str, name: str = "hs_ZAD_v1.VORNE") -> str:
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(text.encode("latin-1"))
        return path


class ExampleFiles(unittest.TestCase):
    def test_example_conversion(self) -> None:
        series = vorne.read_conversion(EXAMPLES)
        hs = series["hs"]
        self.assertEqual((hs.quantity, hs.label), ("hs", "hs (m)"))
        self.assertEqual([(s.stnid, s.line, len(s.value)) for s in hs.stations],
                         [("CSI06", 4, 30), ("CSI09", 35, 36), ("BUOY42040", 72, 42), ("GI01", 115, 48)])
        csi06 = hs.stations[0]
        self.assertEqual((csi06.lat, csi06.lon), (28.867, -90.42))
        self.assertEqual(csi06.time[:2].tolist(), [[2010, 1, 14, 0, 0, 0], [2010, 1, 14, 1, 0, 0]])
        self.assertEqual(csi06.value[:3].tolist(), [0.66, 0.81, 0.8])
        self.assertEqual(csi06.value[7], -999.0)  # line 12
        self.assertEqual(series["dir"].stations[0].value[:3].tolist(), [150.0, 159.0, 169.0])
        self.assertEqual(series["watlev"].stations[0].value[:2].tolist(), [0.13, 0.21])
        self.assertTrue((series["watlev"].stations[2].value == -999.0).all())
        self.assertEqual([int(vorne.missing(s.value).sum()) for q in vorne.QUANTITIES
                          for s in series[q].stations[:1]], [1, 0, 0, 0, 0])
        for q in vorne.QUANTITIES:
            self.assertFalse(any(s.stars.any() for s in series[q].stations))

    def test_quick_network_against_the_line_reader(self) -> None:
        # Every record the vectorised reader returns equals what the one-line reader makes of it.
        for q in vorne.QUANTITIES:
            path = os.path.join(QUICK, vorne.FILE_NAMES[q])
            series = vorne.read_series(path)
            self.assertEqual(len(series.stations), 12)
            with open(path, "rb") as f:
                lines = f.read().split(b"\r\n")
            for s in series.stations:
                self.assertEqual(len(s.value), 250)
                for k in range(len(s.value)):
                    time, value, stars = vorne._parse_line(lines[s.line + k], q == "dir")
                    self.assertEqual(s.time[k].tolist(), time)
                    self.assertEqual(float(s.value[k]).hex(), value.hex(), lines[s.line + k])
                    self.assertFalse(stars)

    def test_datetimes(self) -> None:
        time = np.array([[2010, 1, 14, 7, 0, 0], [2012, 2, 29, 23, 0, 0], [2011, 2, 29, 0, 0, 0],
                         [2010, 13, 1, 0, 0, 0], [2010, 1, 1, 24, 0, 0], [0, 1, 1, 0, 0, 0]])
        self.assertEqual([str(t) for t in vorne.datetimes(time)],
                         ["2010-01-14T07:00:00", "2012-02-29T23:00:00", "NaT", "NaT", "NaT", "NaT"])


class RecordFields(TempFiles):
    def read_values(self, header: str, fields: list[str]) -> vorne.Station:
        text = header + STATION + "".join(DATE + f + "\r\n" for f in fields)
        series = vorne.read_series(self.write(text))
        self.assertEqual(len(series.stations), 1)
        return series.stations[0]

    def test_real_fields(self) -> None:
        rows = [("        1.2500", 1.25), ("     -999.0000", -999.0), ("       -0.0000", -0.0),
                ("        0.0313", 0.0313), ("999999999.9999", 999999999.9999),
                ("-99999999.9999", -99999999.9999), ("       12.3457", 12.3457)]
        station = self.read_values(HS_HEADER, [f for f, _ in rows])
        self.assertEqual([v.hex() for v in station.value.tolist()], [v.hex() for _, v in rows])
        self.assertFalse(station.stars.any())

    def test_words_and_asterisks_in_a_real_field(self) -> None:
        station = self.read_values(HS_HEADER, ["           NaN", "     +Infinity", "     -Infinity",
                                               "**************", "        2.0000"])
        value = station.value.tolist()
        self.assertTrue(math.isnan(value[0]) and math.isnan(value[3]))
        self.assertEqual(value[1:3] + value[4:], [math.inf, -math.inf, 2.0])
        self.assertEqual(station.stars.tolist(), [False, False, False, True, False])

    def test_integer_fields(self) -> None:
        rows = [("           275", 275.0), ("          -999", -999.0), ("   -2147483648", -2147483648.0),
                ("**************", math.nan), ("             0", 0.0)]
        station = self.read_values(DIR_HEADER, [f for f, _ in rows])
        self.assertEqual(station.value.tolist()[:3] + station.value.tolist()[4:], [275.0, -999.0, -2147483648.0, 0.0])
        self.assertTrue(math.isnan(station.value[3]))
        self.assertEqual(station.stars.tolist(), [False, False, False, True, False])

    def test_asterisks_and_signs_in_the_date(self) -> None:
        text = (HS_HEADER + STATION + "*******      1     14      7      0      0        1.2500\r\n"
                "  12345     -1     14     99 999999      0        1.2500\r\n")
        station = vorne.read_series(self.write(text)).stations[0]
        self.assertEqual(station.time.tolist(), [[0, 1, 14, 7, 0, 0], [12345, -1, 14, 99, 999999, 0]])
        self.assertEqual(station.stars.tolist(), [True, False])

    def test_station_lines(self) -> None:
        # An empty id, an id of three characters (a 56-character line), positions in exponent form.
        text = (HS_HEADER + "   0.50000000000000000       1.00000000000000000E+020\r\n"
                " ABC   28.867000000000001       -90.420000000000002     \r\n"
                + DATE + "        1.2500\r\n"
                "  A B -5.00000000000000028E-002" + " " * 23 + "NaN\r\n")
        stations = vorne.read_series(self.write(text)).stations
        self.assertEqual([(s.stnid, s.lat, s.line, len(s.value)) for s in stations],
                         [("", 0.5, 4, 0), ("ABC", 28.867, 5, 1), (" A B", -0.05, 7, 0)])
        self.assertEqual(stations[0].lon, 1e20)
        self.assertTrue(math.isnan(stations[2].lon))


class MalformedFiles(TempFiles):
    def test_refused_with_file_line_and_reason(self) -> None:
        record = DATE + "        1.2500\r\n"
        rows = [
            ("", 1, "the file ends inside its three header lines"),
            (HS_HEADER[:30], 1, "the last line has no line end"),
            (HS_HEADER.replace("\r\n", "\n"), 1, "the line does not end in CR LF"),
            (HS_HEADER + STATION + record + record.replace("\r\n", "\n"), 6, "the line does not end in CR LF"),
            (HS_HEADER + STATION + record[:-2], 5, "the last line has no line end"),
            (HS_HEADER.replace("Height", "Heights"), 1,
             "not a VORNE series title: ' % VORNE generic format - Wave Heights'"),
            (HS_HEADER.replace("hs (m)", "tp (s)"), 2,
             "expected the column line ' % year month day hour min sec hs (m)'"),
            (HS_HEADER.replace("NAVD", "MSL"), 3, "expected the line ' ZAD UTC NAVD'"),
            (HS_HEADER + record, 4, "a record line before the first station line"),
            (HS_HEADER + STATION + record.replace("     14", "    1 4"), 5,
             "the day field '    1 4' of the record line is not an integer"),
            (HS_HEADER + STATION + record.replace("     14", "    +14"), 5,
             "the day field '    +14' of the record line is not an integer"),
            (HS_HEADER + STATION + record.replace("  1.2500", "  1.25  "), 5,
             "the value field '        1.25  ' of the record line is not a number with 4 decimals"),
            (HS_HEADER + STATION + record.replace("  1.2500", "  1-2500"), 5,
             "the value field '        1-2500' of the record line is not a number with 4 decimals"),
            (HS_HEADER + STATION + record.replace("1.2500", "*.2500"), 5,
             "the value field '        *.2500' of the record line is not a number with 4 decimals"),
            (HS_HEADER + STATION + record + record.replace("0        1", "0       1"), 6,
             f"neither a record line nor a station line: {(DATE + '       1.2500')!r}"),
            (HS_HEADER + " ST1 28.867 -90.42\r\n", 4,
             "neither a record line nor a station line: ' ST1 28.867 -90.42'"),
        ]
        for text, line, what in rows:
            with self.subTest(text=text):
                path = self.write(text)
                with self.assertRaises(vorne.FormatError) as caught:
                    vorne.read_series(path)
                self.assertEqual(str(caught.exception), f"{path}:{line}: {what}")

    def test_files_of_one_conversion_must_agree(self) -> None:
        for q in vorne.QUANTITIES:
            with open(os.path.join(EXAMPLES, vorne.FILE_NAMES[q]), "rb") as f:
                self.write(f.read().decode("latin-1"), vorne.FILE_NAMES[q])
        tm = os.path.join(self.dir.name, "tm_ZAD_v1.VORNE")
        with open(os.path.join(EXAMPLES, "tm_ZAD_v1.VORNE"), "rb") as f:
            lines = f.read().split(b"\r\n")
        cases = [
            (lambda: lines[:6] + [lines[6].replace(b"   2010", b"   2011")] + lines[7:], 7,
             f"the date differs from {self.dir.name}/hs_ZAD_v1.VORNE:7"),
            (lambda: lines[:35] + lines[36:], 35,
             f"station CSI09 with 35 records where {self.dir.name}/hs_ZAD_v1.VORNE:35 has CSI09 with 36"),
            (lambda: lines[:114] + [b""], 115, f"station GI01 is missing from {tm}"),
        ]
        for edit, line, what in cases:
            with self.subTest(what=what):
                self.write(b"\r\n".join(edit()).decode("latin-1"), "tm_ZAD_v1.VORNE")
                with self.assertRaises(vorne.FormatError) as caught:
                    vorne.read_conversion(self.dir.name)
                bad = os.path.join(self.dir.name, "hs_ZAD_v1.VORNE") if "missing" in what else tm
                self.assertEqual(str(caught.exception), f"{bad}:{line}: {what}")


class TimeModel(unittest.TestCase):
    def test_timeline(self) -> None:
        # (date fields, date stars) -> the time, or None where the date does not exist
        rows = [
            ((2010, 1, 14, 7, 0, 0), False, "2010-01-14T07:00:00"),
            ((2010, 1, 14, 24, 0, 0), False, "2010-01-15T00:00:00"),  # hour 24: the next day's 0
            ((2010, 12, 31, 24, 0, 0), False, "2011-01-01T00:00:00"),
            ((2012, 2, 29, 0, 0, 0), False, "2012-02-29T00:00:00"),
            ((2000, 2, 29, 0, 0, 0), False, "2000-02-29T00:00:00"),
            ((1900, 2, 29, 0, 0, 0), False, None),
            ((2011, 2, 29, 0, 0, 0), False, None),
            ((1, 1, 1, 0, 0, 0), False, "0001-01-01T00:00:00"),
            ((0, 2, 29, 0, 0, 0), False, "0000-02-29T00:00:00"),  # year 0 is a leap year
            ((-1, 12, 31, 23, 0, 0), False, "-001-12-31T23:00:00"),
            ((9999999, 12, 31, 24, 0, 0), False, "10000000-01-01T00:00:00"),
            ((2010, 13, 1, 0, 0, 0), False, None),
            ((2010, 0, 1, 0, 0, 0), False, None),
            ((2010, 4, 31, 0, 0, 0), False, None),
            ((2010, 1, 0, 0, 0, 0), False, None),
            ((2010, 1, 1, 25, 0, 0), False, None),
            ((2010, 1, 1, -1, 0, 0), False, None),
            ((2010, 1, 1, 0, 60, 0), False, None),
            ((2010, 1, 1, 0, 0, 0), True, None),  # a field of asterisks, read as 0
            ((-2147483648, -2147483648, -2147483648, -2147483648, 0, 0), False, None),
        ]
        seconds, exists = vorne.timeline(np.array([r[0] for r in rows], np.int32), np.array([r[1] for r in rows]))
        got = [str(np.datetime64(int(t), "s")) if e else None for t, e in zip(seconds, exists)]
        self.assertEqual(got, [r[2] for r in rows])

    def test_time_steps(self) -> None:
        # hours since a start (None: a record whose date does not exist) -> usual step, the
        # records after a gap, the records out of order
        rows = [
            ([0, 1, 2, 3], (1, [], [])),
            ([0, 1, 2, 5, 6], (1, [3], [])),
            ([0, 3, 6, 7, 8, 11], (3, [], [])),  # 3 h twice, 1 h twice: the shorter
            ([0, 1, 4, 7, 8, 11], (3, [], [])),  # 3 h three times
            ([0, 2, 2, 1, 3], (2, [], [2, 3])),  # not later than the one before: out of order
            ([0, 1, None, 2, 3], (1, [], [])),  # a date that does not exist takes no part
            ([0, 200, 400], (0, [1, 2], [])),  # no step of 1 to 168 h: only longer ones are gaps
            ([0, 168, 336, 505], (168, [3], [])),
            ([0], (0, [], [])),
            ([], (0, [], [])),
        ]
        for hours, (usual, gaps, order) in rows:
            with self.subTest(hours=hours):
                seconds = np.array([(h or 0) * 3600 for h in hours], np.int64)
                exists = np.array([h is not None for h in hours], bool)
                steps = vorne.time_steps(seconds, exists)
                self.assertEqual((steps.usual, steps.gaps.tolist(), steps.order.tolist()), (usual, gaps, order))


class Index(TempFiles):
    def test_conversion_reads_one_station_as_read_series_does(self) -> None:
        with vorne.Conversion(QUICK) as c:
            self.assertEqual([(b.stnid, b.line, b.count) for b in c.stations[:2]],
                             [("STN00001", 4, 250), ("STN00002", 255, 250)])
            station = c.read(7)
        for q in vorne.QUANTITIES:
            whole = vorne.read_series(os.path.join(QUICK, vorne.FILE_NAMES[q])).stations[7]
            self.assertEqual((station[q].stnid, station[q].line), (whole.stnid, whole.line))
            self.assertEqual(station[q].time.tolist(), whole.time.tolist())
            self.assertEqual(station[q].value.tobytes(), whole.value.tobytes())

    def test_files_that_differ_in_their_station_lines(self) -> None:
        # The tm file writes a position in other digits: it is indexed on its own (its blocks
        # are where they would have been), then read as the others.
        for q in vorne.QUANTITIES:
            with open(os.path.join(EXAMPLES, vorne.FILE_NAMES[q]), "rb") as f:
                text = f.read()
            if q == "tm":
                text = text.replace(b"  29.413000000000000     ", b"  29.413                 ")
            self.write(text.decode("latin-1"), vorne.FILE_NAMES[q])
        with vorne.Conversion(self.dir.name) as c:
            hs, tm = c.index["hs"], c.index["tm"]
            shift = tm.header - hs.header
            self.assertEqual([t.start - h.start for h, t in zip(hs.blocks, tm.blocks)],
                             [shift] * 4)
            self.assertEqual(c.read(1)["tm"].lat, 29.413)
            self.assertEqual(c.read(3)["tm"].value.tolist(),
                             vorne.read_series(os.path.join(EXAMPLES, "tm_ZAD_v1.VORNE")).stations[3].value.tolist())

    def test_ids_as_written(self) -> None:
        rows = [(b"K\xc3\xbcste", "Küste"), (b"K\xfcste", "K\\xfcste"), (b"-dash", "-dash")]
        text = b"".join(b" " + raw + b"   28.867000000000001       -90.420000000000002     \r\n" for raw, _ in rows)
        path = os.path.join(self.dir.name, "hs_ZAD_v1.VORNE")
        with open(path, "wb") as f:
            f.write(HS_HEADER.encode() + text)
        stations = vorne.read_series(path).stations
        self.assertEqual([(s.raw_id, s.stnid) for s in stations], rows)


if __name__ == "__main__":
    unittest.main()
