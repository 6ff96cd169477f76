# SPDX-License-Identifier: Apache-2.0
"""Tests of zad2vorne-plot on odd networks, run as a program: odd dates, names as written, what
the picture says, findings marked. The pictures are read back as SVG with their texts kept as
text (svg.fonttype none), or as PNG pixels. ZAD2VORNE_PLOT names another program to test."""

import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from series_files import hourly, write_conversion

SOURCE = os.environ.get("ZAD2VORNE_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM = os.environ.get("ZAD2VORNE_PLOT", os.path.join(SOURCE, "plot", "zad2vorne-plot"))
TEXT = re.compile(r'<text style="font: ([0-9.]+)px[^"]*?(?:text-anchor: (\w+))?"'
                  r'(?: x="([-0-9.]+)" y="([-0-9.]+)")?[^>]*?(?:translate\(([-0-9.]+) ([-0-9.]+)\))?[^>]*>'
                  r"([^<]*)</text>")
DAY = hourly(24)  # 2010-01-14 00:00 to 23:00


def run(args: list[str], cwd: str | None = None, rc: str | None = None):
    """Run the program headless; return the completed process, output as bytes."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "MPLBACKEND")}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    if rc:
        env["MATPLOTLIBRC"] = rc
    return subprocess.run([sys.executable, PROGRAM] + args, capture_output=True, env=env, cwd=cwd, timeout=300)


class PictureCase(unittest.TestCase):
    """Networks written in a temporary directory, drawn as SVG, and the texts of the images."""

    def setUp(self) -> None:
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.rc = os.path.join(self.dir, "matplotlibrc")
        with open(self.rc, "w") as f:
            f.write("svg.fonttype: none\n")

    def network(self, stations: list, name: str = "net") -> str:
        directory = os.path.join(self.dir, name)
        write_conversion(directory, stations)
        return directory

    def draw(self, directory: str, *args: str, expect: int = 0) -> list[bytes]:
        """Draw as SVG into directory/out; return the images listed."""
        out = os.path.join(directory, "out")
        result = run(["-C", directory, "-o", out, "-f", "svg", *args], rc=self.rc)
        self.assertEqual((result.returncode, result.stderr.decode(errors="replace")[-2000:]), (expect, ""))
        return result.stdout.splitlines()

    def texts(self, path: bytes | str) -> list[tuple[str, float, float, float, str]]:
        """The texts of an SVG image: (text, font size, x, y, anchor)."""
        with open(path, encoding="utf-8") as f:
            svg = f.read()
        out = []
        for size, anchor, x, y, tx, ty, text in TEXT.findall(svg):
            out.append((html.unescape(text), float(size), float(x or tx or 0), float(y or ty or 0), anchor or "start"))
        return out

    def words(self, path) -> list[str]:
        return [t[0] for t in self.texts(path)]



class Pictures(PictureCase):
    def test_every_odd_date_is_drawn_or_counted_without_a_date(self) -> None:
        # date, then how many records of its station are without a date: each among ordinary data
        rows = [
            ((1, 1, 1, 0), 0),  # a placeholder date at the first instant the axis can show
            ((1, 1, 1, 3), 0),
            ((9999, 12, 31, 23), 0),  # the last hour it can show
            ((31, 3, 14, 9), 0),  # a two-digit year: year 31
            ((2010, 1, 14, 24), 0),  # hour 24: the next day's 00:00
            ((9999, 12, 31, 24), 1),  # hour 24 of the last day: year 10000
            ((0, 1, 1, 0), 1),  # year 0 and before: dates, but not on the axis
            ((-5, 6, 1, 0), 1),
            ((12345, 1, 1, 0), 1),
            ((9999999, 12, 31, 23), 1),
            ((2010, 13, 1, 0), 1),  # dates that do not exist
            ((2010, 0, 1, 0), 1),
            ((2010, 2, 29, 0), 1),
            ((2010, 1, 45, 0), 1),
            ((2010, 1, 1, 25), 1),
            ((2010, 1, 1, -1), 1),
            ((2010, 1, 1, 99), 1),
            ((2010, 1, 1, 0, 60, 0), 1),
            ((-999999, -999999, -999999, -999999), 1),
            ((12345678, 1, 1, 0), 1),  # a year too wide for its field: asterisks
            ((2010, 1, 14, "*******"), 1),
            (("*******", "*******", "*******", "*******"), 1),
        ]
        stations = [(f"S{k}".encode(), DAY[:5] + [date] + DAY[5:]) for k, (date, _) in enumerate(rows)]
        stations.append((b"LAST", DAY))
        directory = self.network(stations)
        images = self.draw(directory)
        out = os.path.join(directory, "out").encode()
        self.assertEqual(images, [out + f"/S{k}.svg".encode() for k in range(len(rows))] + [out + b"/LAST.svg"])
        for k, (date, undated) in enumerate(rows):
            with self.subTest(date=date):
                counts = [w for w in self.words(images[k]) if w.endswith(("missing", "without a date"))]
                ending = f", {undated} without a date" if undated else " missing"
                self.assertEqual(counts, [f"{25 - undated} values, 0 missing" + (ending if undated else "")] * 5)

    def test_names_as_written(self) -> None:
        directory = self.network([("Küste".encode(), DAY), (b"K\xfcste", DAY), (b"X", DAY), (b"X_3", DAY),
                                  (b"X", DAY), (b"-dash", DAY), (b"a/b", DAY), (b".hidden", DAY)])
        out = os.path.join(directory, "out").encode()
        names = [b"K\xc3\xbcste", b"K\xfcste", b"X", b"X_3", b"X~2", b"-dash", b"a_b", b"_hidden"]
        rows = [
            ([], names),  # every letter kept; a colliding name gets a suffix no other name has
            (["-s", "Küste"], names[:1]),
            (["-s", os.fsdecode(b"K\xfcste")], names[1:2]),  # bytes that are not UTF-8, as written
            (["-s", "-dash"], names[5:6]),
            (["--station", "-dash", "-s", "X_3"], names[3:4] + names[5:6]),
        ]
        for args, made in rows:
            with self.subTest(args=args):
                shutil.rmtree(out, ignore_errors=True)
                self.assertEqual(self.draw(directory, *args), [out + b"/" + n + b".svg" for n in made])
                self.assertEqual(sorted(os.listdir(out)), sorted(n + b".svg" for n in made))
        shutil.rmtree(out)
        images = self.draw(directory, "-s", "Küste", "-s", os.fsdecode(b"K\xfcste"))
        self.assertIn("Küste   lat 28.8670   lon -90.4200", self.words(images[0]))
        self.assertIn("K\\xfcste   lat 28.8670   lon -90.4200", self.words(images[1]))

    def test_colliding_names(self) -> None:
        rows = [
            ([b"X", b"X_3", b"X"], [b"X", b"X_3", b"X~2"]),
            ([b"X", b"X~2", b"X", b"X"], [b"X", b"X~2", b"X~3", b"X~4"]),
            ([b"a/b", b"a_b", b"a:b"], [b"a_b", b"a_b~2", b"a:b"]),
            ([b"", b" ", b"station"], [b"station", b"station~2", b"station~3"]),
        ]
        for ids, names in rows:
            with self.subTest(ids=ids):
                directory = self.network([(i, DAY[:2]) for i in ids], name=str(len(os.listdir(self.dir))))
                out = os.path.join(directory, "out").encode()
                self.assertEqual(self.draw(directory), [out + b"/" + n + b".svg" for n in names])

    def test_unknown_station_as_written(self) -> None:
        directory = self.network([(b"A", DAY)])
        result = run(["-C", directory, "-s", "Küste", "-s", os.fsdecode(b"\xff-")])
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertEqual(result.stderr.decode(), f"zad2vorne-plot: {directory}/hs_ZAD_v1.VORNE: no station"
                                                 " Küste, \\xff-\n")

    def test_hour_of_asterisks_is_without_a_date(self) -> None:
        directory = self.network([(b"A", DAY + [(2010, 1, 15, "*******")])])
        (image,) = self.draw(directory)
        words = self.words(image)
        self.assertIn("24 values, 0 missing, 1 without a date", words)
        self.assertIn("25 records, 2010-01-14 00:00 to 2010-01-14 23:00 UTC, usual step 1 h, 0 time gaps, "
                      "0 out of order", words)

    def test_one_station_read_alone(self) -> None:
        # A station drawn alone is the only one read: a fault in another station's records is
        # not seen, while drawing them all stops at it.
        directory = self.network([(b"A", DAY), (b"B", DAY)])
        path = os.path.join(directory, "tp_ZAD_v1.VORNE")
        with open(path, "rb") as f:
            text = f.read()
        first = text.index(b"   2010      1     14      3")
        with open(path, "wb") as f:
            f.write(text[:first + 20] + b"x" + text[first + 21:])
        self.assertEqual(len(self.draw(directory, "-s", "B")), 1)
        result = run(["-C", directory, "-o", os.path.join(directory, "all")])
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertEqual(result.stderr.decode(), f"zad2vorne-plot: {path}:8: the day field '     1x' of the"
                                                 " record line is not an integer\n")
        self.assertEqual(os.listdir(os.path.join(directory, "all")), [])  # no scratch file left

    def test_time_axis_says_utc_and_the_first_records_date(self) -> None:
        # Three days, out of order at the start: the corner shows the first record, not a tick.
        records = [(2010, 1, 16, 5)] + hourly(60, (2010, 1, 14, 0))
        (image,) = self.draw(self.network([(b"A", records)]))
        corner = [t for t in self.texts(image) if "UTC" in t[0] and "records" not in t[0]]
        self.assertEqual([t[0] for t in corner], ["first record 2010-01-16 05:00 UTC"])

    def test_one_record_station(self) -> None:
        directory = self.network([(b"ONE", [(2010, 1, 14, 6)])])
        (image,) = self.draw(directory)
        words = self.words(image)
        self.assertIn("1 record, 2010-01-14 06:00 UTC, no usual step, 0 time gaps, 0 out of order", words)
        self.assertIn("1 value, 0 missing", words)
        hours = [w for w in words if re.fullmatch(r"[0-9]{2}:[0-9]{2}", w)]
        self.assertGreaterEqual(len(hours), 4, words)  # a one-day axis: its ticks are hours
        # A mark that can be seen: the wave height panel's blue pixels, in a PNG.
        import matplotlib.image
        out = os.path.join(directory, "png")
        self.assertEqual(run(["-C", directory, "-o", out]).returncode, 0)
        pixels = matplotlib.image.imread(os.path.join(out, "ONE.png"))[:, :, :3]
        panel = pixels[80:200, 90:980]
        blue = (abs(panel[:, :, 0] - 0x1F / 255) < 0.15) & (abs(panel[:, :, 1] - 0x77 / 255) < 0.15) \
            & (abs(panel[:, :, 2] - 0xB4 / 255) < 0.15)
        self.assertGreaterEqual(int(blue.sum()), 12)

    def test_legend_clear_of_the_counts(self) -> None:
        records = DAY[:3] + [((2010, 1, 14, 3), {q: "-999.0000" for q in ("hs", "tm", "tp", "watlev")})] \
            + [((2010, 1, 14, 4), {"hs": "**************"})] + DAY[5:]
        (image,) = self.draw(self.network([(b"A", records)]))
        texts = self.texts(image)
        legend = [t for t in texts if t[0] in ("missing", "asterisks")]
        counts = [t for t in texts if "values" in t[0]]
        self.assertEqual((len(legend), len(counts)), (2, 5))

        def box(t):  # about: 0.62 of the font size a character, the baseline at y
            text, size, x, y, anchor = t
            width = 0.62 * size * len(text)
            left = x - width if anchor == "end" else x - width / 2 if anchor == "middle" else x
            return left, y - size, left + width, y + 0.25 * size

        for a in legend:
            for b in counts:
                (l1, t1, r1, b1), (l2, t2, r2, b2) = box(a), box(b)
                self.assertTrue(r1 <= l2 or r2 <= l1 or b1 <= t2 or b2 <= t1, (a, b))

    def test_singular_counts(self) -> None:
        records = [(2010, 1, 14, 0), (2010, 1, 14, 1), (2010, 1, 14, 2), (2010, 1, 14, 6), (2010, 1, 14, 7)]
        records[1] = ((2010, 1, 14, 1), {"hs": "-999.0000"})
        one, image = self.draw(self.network([(b"A", [records[0]]), (b"B", records)]))
        self.assertIn("1 record, 2010-01-14 00:00 UTC, no usual step, 0 time gaps, 0 out of order", self.words(one))
        self.assertIn("5 records, 2010-01-14 00:00 to 2010-01-14 07:00 UTC, usual step 1 h, 1 time gap, "
                      "0 out of order", self.words(image))
        self.assertIn("4 values, 1 missing", self.words(image))
        self.assertFalse([w for w in self.words(image) if re.match(r"1 [a-z ]*s\b", w)])

    def test_gaps_and_order_by_the_checks_rule(self) -> None:
        # Steps 1 1 3 3 2 0 -2 (hours), then a date that does not exist, then 200 h: the usual step
        # is 1 h (1 and 3 as common: the shorter); 3, 3, 2 and 200 h are gaps, 0 and -2 out of order.
        hours = [0, 1, 2, 5, 8, 10, 10, 8]
        records = [(2010, 1, 14, h) for h in hours] + [(2010, 2, 30, 0), (2010, 1, 22, 16)]
        (image,) = self.draw(self.network([(b"A", records)]))
        self.assertIn("10 records, 2010-01-14 00:00 to 2010-01-22 16:00 UTC, usual step 1 h, 4 time gaps, "
                      "2 out of order", self.words(image))

    def test_time_window(self) -> None:
        directory = self.network([(b"A", hourly(48))])
        (image,) = self.draw(directory, "--from", "2010-01-14T12", "--to", "2010-01-15 06:30")
        words = self.words(image)
        self.assertIn("48 records, 19 from 2010-01-14 12:00 to 2010-01-15 06:30 UTC, usual step 1 h, "
                      "0 time gaps, 0 out of order", words)
        self.assertIn("19 values, 0 missing", words)
        for args, error in ((["--from", "2010-02-30"], "argument --from: no such date: '2010-02-30'"),
                            (["--to", "yesterday"], "argument --to: not a time YYYY-MM-DD[THH[:MM[:SS]]]: "
                                                    "'yesterday'"),
                            (["--from", "2010-01-02", "--to", "2010-01-01"], "--from is later than --to")):
            with self.subTest(args=args):
                result = run(["-C", directory, *args])
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertIn(f"zad2vorne-plot: error: {error}\n", result.stderr.decode())

    def test_nan_and_infinite_values(self) -> None:
        records = DAY[:3] + [((2010, 1, 14, 3), {"hs": "NaN"}), ((2010, 1, 14, 4), {"hs": "+Infinity"}),
                             ((2010, 1, 14, 5), {"hs": "-Infinity"}), ((2010, 1, 14, 6), {"hs": "999999999.9999"})]
        (image,) = self.draw(self.network([(b"A", records + DAY[7:])]))
        words = self.words(image)
        self.assertIn("21 values, 0 missing, 3 NaN or infinite", words)
        self.assertIn("NaN or infinite", words)  # in the legend

    def test_existing_image_is_replaced(self) -> None:
        directory = self.network([(b"A", DAY)])
        out = os.path.join(directory, "out")
        os.makedirs(out)
        with open(os.path.join(out, "A.svg"), "w") as f:
            f.write("old")
        self.draw(directory)
        with open(os.path.join(out, "A.svg"), "rb") as f:
            self.assertTrue(f.read(5) == b"<?xml")
        self.assertEqual(os.listdir(out), ["A.svg"])

    def test_reused_figure_draws_as_a_fresh_one(self) -> None:
        # One process draws every station into one figure; four processes draw three stations each,
        # and --station draws one alone: the images are the same bytes.
        quick = os.path.join(SOURCE, "tests", "golden", "quick")
        images = {}
        for args in (["-j", "1"], ["-j", "4"], ["-s", "STN00007"], ["-s", "STN00012", "-j", "3"]):
            out = os.path.join(self.dir, "-".join(args))
            result = run(["-C", quick, "-o", out] + args)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            for name in os.listdir(out):
                with open(os.path.join(out, name), "rb") as f:
                    images.setdefault(name, set()).add(f.read())
        self.assertEqual(len(images), 12)
        self.assertEqual([name for name, kinds in images.items() if len(kinds) != 1], [])

    def test_refused_standard_output(self) -> None:
        directory = self.network([(b"A", DAY), (b"B", DAY)])
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "MPLBACKEND")}
        command = [sys.executable, PROGRAM, "-C", directory, "-o", os.path.join(directory, "out")]
        with open(os.devnull if not os.path.exists("/dev/full") else "/dev/full", "w") as full:
            rows = [({"stdout": full}, "No space left on device"),
                    ({"preexec_fn": lambda: os.close(1)}, "Bad file descriptor")]
            for kwargs, error in rows:
                with self.subTest(error=error):
                    result = subprocess.run(command, stderr=subprocess.PIPE, env=env, timeout=300, **kwargs)
                    self.assertEqual((result.returncode, result.stderr.decode()),
                                     (2, f"zad2vorne-plot: standard output: {error}\n"))


class Findings(PictureCase):
    """--findings FILE: the JSON Lines of zad2vorne --check --format=jsonl, written here by hand."""

    CHECK = ('{"type":"check","program":"zad2vorne","version":"1.0","flags":"qartod","limits":['
             '{"quantity":"hs","test":"range","low":0,"high":20}]}')

    def findings(self, *lines: str) -> str:
        path = os.path.join(self.dir, "findings.jsonl")
        with open(path, "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in lines))
        return path

    @staticmethod
    def finding(stnid: str, time: str | None, quantity: str, test: str, flag: int, value, extra: str = "",
                file: str = "a.txt", line: int = 5) -> str:
        t = "null" if time is None else f'"{time}"'
        return (f'{{"type":"finding","file":"{file}","line":{line},"stnid":"{stnid}","time":{t},'
                f'"quantity":"{quantity}","test":"{test}","flag":{flag},"value":{value}{extra},'
                f'"text":"1/14/2010 3 1.2 5.6 225 7.4 0.19"}}')

    def test_marked_on_their_panels(self) -> None:
        directory = self.network([(b"A", DAY[:10] + DAY[12:]), (b"B", DAY)])
        path = self.findings(
            self.CHECK,
            '{"type":"problem","file":"a.txt","line":3,"stnid":"A","message":"Bad integer for item 4 in list'
            ' input","text":"x","stops":false}',
            self.finding("A", "2010-01-14T03:00:00Z", "hs", "range", 4, "25.0", ',"low":0,"high":20'),
            self.finding("A", "2010-01-14T05:00:00Z", "tm", "spike", 3, "9.5", ',"limit":2,"before":5.5,"after":5.5'),
            self.finding("A", "2010-01-14T06:00:00Z", "tm", "flat", 3, "null", ',"value_text":"NaN","count":24,'
                         '"length":30'),
            self.finding("A", "2010-01-14T12:00:00Z", "time", "gap", 4, "null", ',"step":1,"hours":3'),
            self.finding("A", "2010-01-14T08:00:00Z", "time", "order", 4, "null"),
            self.finding("A", None, "time", "range", 4, "null"),
            self.finding("B", "2010-01-14T02:00:00Z", "dir", "rate", 3, "200", ',"limit":90,"step":1', file="b.txt"),
            '{"type":"station","file":"a.txt","stnid":"A","lines":22}',
            '{"type":"station","file":"b.txt","stnid":"B","lines":24}',
            '{"type":"summary","stations":2,"lines":46,"problems":1,"findings":7,"status":1}',
            '{"type":"later","something":"new"}')
        a, b = self.draw(directory, "--findings", path)
        words = self.words(a)
        self.assertIn("6 findings: 4 FAIL, 2 SUSPECT, 1 not in the picture", words)
        self.assertIn("22 values, 0 missing, 1 FAIL", words)  # hs
        self.assertIn("22 values, 0 missing, 2 SUSPECT", words)  # tm
        for label in ("SUSPECT", "FAIL", "gap", "out of order"):
            self.assertIn(label, words)
        words = self.words(b)
        self.assertIn("1 finding: 0 FAIL, 1 SUSPECT", words)
        self.assertIn("24 values, 0 missing, 1 SUSPECT", words)  # dir
        (plain,) = self.draw(directory, "-s", "B")
        self.assertNotIn("SUSPECT", self.words(plain))

    def test_stations_of_one_id(self) -> None:
        # Two stations named X with their own data files: each gets its own findings.
        directory = self.network([(b"X", DAY), (b"X", DAY), ("Küste".encode(), DAY), (b"K\xfcste", DAY)])
        path = self.findings(
            self.CHECK,
            self.finding("X", "2010-01-14T03:00:00Z", "hs", "range", 4, "25.0", file="two.txt"),
            self.finding("Küste", "2010-01-14T03:00:00Z", "hs", "range", 4, "25.0", file="k1.txt"),
            self.finding("K\ufffdste", "2010-01-14T03:00:00Z", "hs", "spike", 3, "2.0",
                         ',"stnid_hex":"4bfc737465"', file="k2.txt"),
            '{"type":"station","file":"one.txt","stnid":"X"}', '{"type":"station","file":"two.txt","stnid":"X"}',
            '{"type":"station","file":"k1.txt","stnid":"Küste"}',
            '{"type":"station","file":"k2.txt","stnid":"K\ufffdste","stnid_hex":"4bfc737465"}')
        images = self.draw(directory, "--findings", path)
        titles = [next(w for w in self.words(i) if "finding" in w) for i in images]
        self.assertEqual(titles, ["0 findings: 0 FAIL, 0 SUSPECT", "1 finding: 1 FAIL, 0 SUSPECT",
                                  "1 finding: 1 FAIL, 0 SUSPECT", "1 finding: 0 FAIL, 1 SUSPECT"])

    def test_refused(self) -> None:
        directory = self.network([(b"A", DAY)])
        good = self.finding("A", "2010-01-14T03:00:00Z", "hs", "range", 4, "25.0")
        rows = [
            ([], "1: an empty file, not the output of zad2vorne --check --format=jsonl"),
            (['{"type":"summary"}'], "1: not the output of zad2vorne --check --format=jsonl"),
            ([self.CHECK, "{"], "2: not a line of JSON: Expecting property name enclosed in double quotes:"
                                " line 1 column 2 (char 1)"),
            ([self.CHECK, good.replace('"hs"', '"wind"')], "2: a finding of an unknown quantity 'wind'"),
            ([self.CHECK, good.replace('"range"', '"drift"')], "2: a finding of an unknown test 'drift'"),
            ([self.CHECK, good.replace('"flag":4', '"flag":"4"')], "2: a finding whose flag is not an integer: '4'"),
            ([self.CHECK, good.replace('"value":25.0', '"value":"25"')],
             "2: a finding whose value is not a number: '25'"),
            ([self.CHECK, good.replace("2010-01-14T03:00:00Z", "2010-01-14 03")],
             "2: a finding whose time is not YYYY-MM-DDTHH:MM:SSZ: '2010-01-14 03'"),
            ([self.CHECK, good.replace('"stnid":"A",', "")], '2: a finding without a "stnid" text'),
        ]
        for lines, error in rows:
            with self.subTest(error=error):
                path = self.findings(*lines)
                result = run(["-C", directory, "-o", os.path.join(self.dir, "none"), "--findings", path])
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr.decode(), f"zad2vorne-plot: {path}:{error}\n")
        result = run(["-C", directory, "--findings", os.path.join(self.dir, "nope")])
        self.assertEqual(result.stderr.decode(), f"zad2vorne-plot: {self.dir}/nope: No such file or directory\n")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "none")))


if __name__ == "__main__":
    unittest.main()
