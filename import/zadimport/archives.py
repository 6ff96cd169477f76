# SPDX-License-Identifier: Apache-2.0
"""Readers of the archive files a modeller downloads: each turns one file into dated records.

A record is (stamp, values): the stamp in seconds since 1970-01-01 00:00 UTC, the values a tuple
(hs, tm, dir, tp, watlev) of texts in metres, seconds and degrees, None where the file gives no
value (no such column, or a missing-value marker, counted as a sentinel). The format is
recognised from the file's content: NDBC standard meteorological files (historical, three header
generations, and realtime2), NOAA CO-OPS water levels as JSON or CSV, ERDDAP tabledap CSV. A line
that cannot be read is reported through `warn` and left out; a file that cannot be used at all
raises `Unusable` before anything is written.
"""

from __future__ import annotations

import csv
import gzip
import io
import json
import math
import re
import zlib
from bisect import bisect_right
from dataclasses import dataclass, field
from decimal import ROUND_HALF_UP, Decimal, InvalidOperation
from typing import Callable

QUANTITIES = ("hs", "tm", "dir", "tp", "watlev")
FORMATS = ("ndbc", "coops-json", "coops-csv", "erddap")
FORMAT_NAMES = {"ndbc": "NDBC standard meteorological", "ndbc-realtime2": "NDBC realtime2",
                "coops-json": "CO-OPS JSON", "coops-csv": "CO-OPS CSV", "erddap": "ERDDAP CSV"}
# Columns a source may name in its column map besides the quantities.
MAP_KEYS = QUANTITIES + ("time", "station", "lon", "lat")

# The kind of each quantity decides its units: a length, a period or a direction.
KIND = {"hs": "length", "tm": "period", "dir": "direction", "tp": "period", "watlev": "length"}
UNITS = {
    "length": {"": None, "m": None, "meter": None, "meters": None, "metre": None, "metres": None,
               "ft": Decimal("0.3048"), "feet": Decimal("0.3048"), "foot": Decimal("0.3048"),
               "cm": Decimal("0.01"), "mm": Decimal("0.001")},
    "period": {"": None, "s": None, "sec": None, "second": None, "seconds": None},
    "direction": {"": None, "degt": None, "deg": None, "degree": None, "degrees": None,
                  "degrees_true": None, "degrees true": None, "degree_true": None},
}

# NDBC's columns and the all-nines values that stand for a missing value in each (99 is a
# direction like any other, so MWD has only the longer ones). MM is missing in every column.
NDBC_COLUMNS = {"hs": "WVHT", "tm": "APD", "dir": "MWD", "tp": "DPD", "watlev": "TIDE"}
NDBC_SENTINELS = {"hs": (99.0, 999.0, 9999.0), "tm": (99.0, 999.0, 9999.0), "dir": (999.0, 9999.0),
                  "tp": (99.0, 999.0, 9999.0), "watlev": (99.0, 999.0, 9999.0)}
NDBC_NATIVE_UNITS = {"hs": "m", "tm": "sec", "dir": "degT", "tp": "sec", "watlev": "ft"}

# Column names of the quantities in ERDDAP datasets and CO-OPS files, compared without case.
KNOWN_COLUMNS = {
    "hs": ("waveheight", "wave_height", "significant_wave_height", "sea_surface_wave_significant_height",
           "wvht", "vhm0", "hm0", "hs", "swh"),
    "tm": ("waveperiod", "wave_period", "meanwaveperiod", "mean_wave_period", "apd", "vtm02", "vtm10",
           "tm02", "tm", "sea_surface_wave_mean_period"),
    "dir": ("meanwavedirection", "mean_wave_direction", "wave_direction", "wavedirection", "mwd", "vmdr",
            "dir", "sea_surface_wave_from_direction"),
    "tp": ("peakperiod", "peak_period", "peakwaveperiod", "peak_wave_period", "dpd", "vtpk", "tp",
           "sea_surface_wave_period_at_variance_spectral_density_maximum"),
    "watlev": ("waterlevel", "water_level", "sea_surface_height", "sea_surface_height_above_sea_level",
               "watlev", "tide", "v", "water level", "prediction", "ssh"),
}
KNOWN_TIME = ("time", "t", "date time", "datetime", "date_time", "timestamp")
KNOWN_STATION = ("station_id", "station", "stationid", "station_name", "platform_id", "platform", "buoy_id",
                 "buoy", "site_id", "site", "wmo_id")
KNOWN_LON = ("longitude", "lon", "long")
KNOWN_LAT = ("latitude", "lat")

ISO_TIME = re.compile(r"(\d{4})-(\d\d)-(\d\d)(?:[T ](\d\d):(\d\d)(?::(\d\d)(?:\.\d*)?)?)?"
                      r"\s*(Z|UTC|GMT|[+-]\d\d:?\d\d)?$")
# A position as the station list holds it: a plain decimal (the conversion reads it as a real).
COORDINATE = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)$")
PLAIN = re.compile(r"[+-]?\d+(?:\.\d{0,4})?$|[+-]?\.\d{1,4}$")
TEN_THOUSANDTH = Decimal("0.0001")


class Unusable(Exception):
    """A file that cannot be used: its name and why, for the report `PROG: FILE: why`."""


@dataclass
class Source:
    """One file read for one station: its records and what reading it found."""
    path: str
    format: str = ""
    records: list = field(default_factory=list)  # (stamp, values) in file order
    sentinels: list = field(default_factory=lambda: [0] * len(QUANTITIES))
    columns: tuple = ()  # the quantities the file gives
    count: int = 0  # records read, kept when the records are let go
    unreadable: int = 0
    out_of_range: int = 0  # directions outside 0-360, left out
    reordered: int = 0   # records stamped earlier than the record before them
    lon: str | None = None
    lat: str | None = None
    station_column: bool = False  # the file tells stations apart


@dataclass
class Options:
    """What the user says about a file: its format, a column map, units, the station it selects."""
    format: str | None = None
    columns: dict = field(default_factory=dict)
    units: dict = field(default_factory=dict)
    select: str | None = None   # the station's rows in a file of several stations
    select_given: bool = False  # the user named it (not only the station's id)
    quantities: tuple = QUANTITIES


# Days since 1970-01-01 of each date met, for the stamps.
_DAYS: dict = {}
_MONTH_DAYS = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)


def days(y: int, m: int, d: int) -> int:
    """Days from 1970-01-01 to a calendar date; ValueError when it is no date."""
    key = (y, m, d)
    n = _DAYS.get(key)
    if n is None:
        if not (1 <= m <= 12 and 1 <= d <= _MONTH_DAYS[m - 1] + (m == 2 and is_leap(y)) and 1 <= y <= 9999):
            raise ValueError(f"no such date {y:04d}-{m:02d}-{d:02d}")
        yy = y - (m <= 2)
        era = yy // 400
        yoe = yy - era * 400
        doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
        n = era * 146097 + yoe * 365 + yoe // 4 - yoe // 100 + doy - 719468
        _DAYS[key] = n
    return n


def is_leap(y: int) -> bool:
    return y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)


def civil(n: int) -> tuple[int, int, int]:
    """The calendar date of a day count from 1970-01-01."""
    z = n + 719468
    era = z // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    d = doy - (153 * mp + 2) // 5 + 1
    m = mp + 3 if mp < 10 else mp - 9
    return yoe + era * 400 + (m <= 2), m, d


def stamp(y: int, mo: int, d: int, h: int, mi: int = 0, s: int = 0) -> int:
    """Seconds since 1970 of a date and time of day; ValueError when it is no time of day."""
    if not (0 <= h <= 23 and 0 <= mi <= 59 and 0 <= s <= 59):
        raise ValueError(f"no such time {h:02d}:{mi:02d}:{s:02d}")
    return days(y, mo, d) * 86400 + h * 3600 + mi * 60 + s


def iso_stamp(text: str) -> int:
    """Seconds since 1970 of an ISO 8601 time (2005-09-01T01:00:00Z, 2005-09-01 01:00)."""
    match = ISO_TIME.match(text.strip())
    if not match:
        raise ValueError(f"the time '{text}' is not of the form YYYY-MM-DDThh:mm:ssZ")
    y, mo, d, h, mi, s, zone = match.groups()
    t = stamp(int(y), int(mo), int(d), int(h or 0), int(mi or 0), int(s or 0))
    if zone and zone[0] in "+-":
        offset = int(zone[1:3]) * 3600 + int(zone[-2:]) * 60
        t -= offset if zone[0] == "+" else -offset
    return t


def scale(text: str, factor: Decimal) -> str:
    """A value times a unit's factor, to 4 decimals (half away from zero)."""
    v = (Decimal(text) * factor).quantize(TEN_THOUSANDTH, rounding=ROUND_HALF_UP)
    return decimal_text(v)


def decimal_text(v: Decimal) -> str:
    """A decimal in plain notation, without trailing zeros after the point."""
    text = format(v, "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def open_text(path: str) -> str:
    """The text of a file, gunzipped when it is gzip data; Unusable when it cannot be read."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise Unusable(f"{path}: {e.strerror}") from None
    if data[:2] == b"\x1f\x8b":
        try:
            data = gzip.decompress(data)
        except (OSError, EOFError, zlib.error) as e:
            raise Unusable(f"{path}: not readable as gzip data: {e}") from None
    text = data.decode("utf-8", errors="replace")
    return text[1:] if text.startswith("\ufeff") else text


def detect(text: str) -> str | None:
    """The format of a file's text, from its first lines; None when none fits."""
    head = text.lstrip()
    if head.startswith("{"):
        return "coops-json"
    lines = lines_of(text[:100000])[:2]
    if not lines:
        return None
    first = lines[0].split()
    if first and first[0].lstrip("#").upper() in ("YY", "YYYY"):
        return "ndbc"
    if "," in lines[0]:
        names = [c.strip().lower() for c in next(csv.reader([lines[0]]))]
        if len(lines) > 1 and "," in lines[1]:
            second = [c.strip() for c in next(csv.reader([lines[1]]))]
            if is_units_line(second) and any(n in KNOWN_TIME for n in names):
                return "erddap"
        if names and names[0] in ("t", "date time") and any(n in KNOWN_COLUMNS["watlev"] for n in names):
            return "coops-csv"
    return None


def is_units_line(cells: list[str]) -> bool:
    """Whether a CSV line reads as ERDDAP's line of units: no cell is a number or a time."""
    if not any(cells) or "UTC" not in cells and not any(c.startswith("degrees") for c in cells):
        return False
    for c in cells:
        try:
            float(c)
            return False
        except ValueError:
            pass
        if ISO_TIME.match(c):
            return False
    return True


def read(path: str, options: Options, warn: Callable[[str], None]) -> Source:
    """Read one file for one station; `warn` gets each line that cannot be read."""
    text = open_text(path)
    kind = options.format or detect(text)
    if kind is None:
        raise Unusable(f"{path}: the format is not recognised (NDBC, CO-OPS JSON or CSV, ERDDAP CSV); "
                       "--format names it")
    source = Source(path)
    reader = {"ndbc": read_ndbc, "coops-json": read_coops_json, "coops-csv": read_coops_csv,
              "erddap": read_erddap}[kind]
    reader(text, source, options, warn)
    if options.select_given and not source.station_column:
        raise Unusable(f"{path}: no station column in the file to select {options.select} by")
    source.format = source.format or kind
    return source


def factor_of(path: str, quantity: str, unit: str, options: Options) -> Decimal | None:
    """The factor that takes a column's unit to the quantity's (None: it is the unit already)."""
    unit = options.units.get(quantity, unit)
    factors = UNITS[KIND[quantity]]
    key = unit.strip().lower()
    if key not in factors:
        known = ", ".join(sorted(k for k in factors if k))
        raise Unusable(f"{path}: the unit '{unit}' of {quantity} is not one of {known}")
    return factors[key]


class Columns:
    """Finds a file's columns by name: the column map first, then the names the archives use."""

    def __init__(self, path: str, names: list[str], options: Options):
        self.path = path
        self.names = names
        self.lower = [n.strip().lower() for n in names]
        self.options = options

    def find(self, key: str, known: tuple[str, ...], required: bool = False) -> int | None:
        name = self.options.columns.get(key)
        if name is not None:
            if name.strip().lower() not in self.lower:
                raise Unusable(f"{self.path}: no column '{name}' for {key} (columns: {', '.join(self.names)})")
            return self.lower.index(name.strip().lower())
        for k in known:
            if k in self.lower:
                return self.lower.index(k)
        if required:
            raise Unusable(f"{self.path}: no {key} column (columns: {', '.join(self.names)})")
        return None


class Values:
    """Turns a record's value cells into the values: missing markers out, units converted."""

    def __init__(self, source: Source, wanted: list[tuple[int, int, Decimal | None, tuple]]):
        # wanted: (quantity index, column index, factor, sentinel numbers)
        self.source = source
        self.wanted = wanted
        source.columns = tuple(QUANTITIES[q] for q, _, _, _ in wanted)

    def take(self, cells: list[str]) -> list:
        """The five values of a record; ValueError naming a cell that is not a number."""
        values = [None] * 5
        for q, column, factor, sentinels in self.wanted:
            text = cells[column].strip()
            if text in ("", "MM", "NaN", "nan", "NAN"):
                self.source.sentinels[q] += 1
                continue
            try:
                number = float(text)
            except ValueError:
                raise ValueError(f"{QUANTITIES[q]} '{text}' is not a number") from None
            if number in sentinels or not math.isfinite(number) or abs(number) >= 9.9e36 or (
                    q in (0, 1, 3) and number <= -1):
                self.source.sentinels[q] += 1
                continue
            try:
                if q == 2:
                    if not text.isdigit():
                        text = str(int(Decimal(text).to_integral_value(rounding=ROUND_HALF_UP)))
                    if not 0 <= int(text) <= 360:
                        self.source.out_of_range += 1
                        continue
                    text = str(int(text))  # no '+', no leading zeros
                elif factor is not None or not PLAIN.match(text):
                    text = scale(text, factor or Decimal(1))
            except InvalidOperation:
                raise ValueError(f"{QUANTITIES[q]} '{text}' is not a number") from None
            values[q] = text
        return values


def note_order(source: Source) -> None:
    """Counts the records stamped earlier than the one before them."""
    back = 0
    records = source.records
    source.count = len(records)
    for k in range(1, len(records)):
        if records[k][0] < records[k - 1][0]:
            back += 1
    source.reordered = back


def lines_of(text: str) -> list[str]:
    """A text's lines as LF ends them (CR LF too), numbered as an editor numbers them."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


def read_ndbc(text: str, source: Source, options: Options, warn) -> None:
    """NDBC stdmet: a header of column names (YY, YYYY or #YY), a #units line or not, data lines."""
    lines = lines_of(text)
    names = lines[0].lstrip("#").split() if lines else []
    if not names or names[0].upper() not in ("YY", "YYYY"):
        raise Unusable(f"{source.path}:1: no NDBC header line (YY MM DD hh ...)")
    upper = [n.upper() for n in names]
    units = {}
    start = 1
    if len(lines) > 1 and lines[1].startswith("#"):
        unit_cells = lines[1].lstrip("#").split()
        units = dict(zip(upper, unit_cells)) if len(unit_cells) == len(upper) else {}
        start = 2
    if "PTDY" in upper:
        source.format = "ndbc-realtime2"
    for required in ("MM", "DD", "HH"):
        if required not in upper:
            raise Unusable(f"{source.path}:1: no {required} column in the NDBC header")
    iy, imo, iday, ih = 0, upper.index("MM"), upper.index("DD"), upper.index("HH")
    imin = upper.index("MM", imo + 1) if upper.count("MM") > 1 else None
    cols = Columns(source.path, names, options)
    wanted = []
    for q, quantity in enumerate(QUANTITIES):
        if quantity not in options.quantities:
            continue
        column = cols.find(quantity, (NDBC_COLUMNS[quantity].lower(),))
        if column is None:
            continue
        unit = units.get(upper[column], NDBC_NATIVE_UNITS[quantity] if upper[column] == NDBC_COLUMNS[quantity]
                         else "")
        factor = factor_of(source.path, quantity, unit, options)
        sentinels = NDBC_SENTINELS[quantity] if upper[column] == NDBC_COLUMNS[quantity] else ()
        wanted.append((q, column, factor, sentinels))
    values = Values(source, wanted)
    width = len(names)
    records = source.records
    for number in range(start, len(lines)):
        line = lines[number]
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        cells = line.split()
        if len(cells) < width:
            warn(f"{source.path}:{number + 1}: {len(cells)} values where the header names {width}")
            source.unreadable += 1
            continue
        try:
            y = int(cells[iy])
            if len(cells[iy]) <= 2:
                y += 1900
            t = stamp(y, int(cells[imo]), int(cells[iday]), int(cells[ih]),
                      int(cells[imin]) if imin is not None else 0)
            records.append((t, values.take(cells)))
        except ValueError as e:
            warn(f"{source.path}:{number + 1}: {reason(e)}")
            source.unreadable += 1
    note_order(source)


def reason(e: ValueError) -> str:
    """The text of a read's ValueError; int()'s own words made plainer."""
    text = str(e)
    match = re.match(r"invalid literal for int\(\) with base 10: (.*)", text)
    return f"{match.group(1)} is not an integer" if match else text


def select_rows(source: Source, rows: list[tuple[int, list[str]]], column: int | None, options: Options):
    """The rows of the station `options.select` in a file with a station column."""
    if column is None or options.select is None:
        return rows
    chosen = [(n, cells) for n, cells in rows if len(cells) > column and cells[column].strip() == options.select]
    if not chosen:
        held = sorted({cells[column].strip() for _, cells in rows if len(cells) > column})
        raise Unusable(f"{source.path}: no station {options.select} in the file"
                       + (f" (it holds {', '.join(held)})" if held else ""))
    return chosen


def read_table(source: Source, rows: list[tuple[int, list[str]]], cols: Columns, time_units: str,
               options: Options, units: dict, warn) -> None:
    """Rows of a CSV table: a time column, the quantities' columns, maybe station and position."""
    time_column = cols.find("time", KNOWN_TIME, required=True)
    station_column = cols.find("station", KNOWN_STATION)
    source.station_column = station_column is not None
    rows = select_rows(source, rows, station_column, options)
    wanted = []
    for q, quantity in enumerate(QUANTITIES):
        if quantity not in options.quantities:
            continue
        column = cols.find(quantity, KNOWN_COLUMNS[quantity])
        if column is not None:
            wanted.append((q, column, factor_of(source.path, quantity, units.get(column, ""), options), ()))
    if not wanted:
        raise Unusable(f"{source.path}: no column of hs, tm, dir, tp or watlev (columns: {', '.join(cols.names)});"
                       " a column map names them")
    values = Values(source, wanted)
    lon, lat = cols.find("lon", KNOWN_LON), cols.find("lat", KNOWN_LAT)
    epoch = re.match(r"seconds since 1970-01-01(?:[T ]00:00(?::00)?)?Z?$", time_units.strip())
    width = len(cols.names)
    records = source.records
    for number, cells in rows:
        if len(cells) < width:
            warn(f"{source.path}:{number}: {len(cells)} values where the header names {width}")
            source.unreadable += 1
            continue
        try:
            cell = cells[time_column]
            t = int(float(cell)) if epoch else iso_stamp(cell)
            records.append((t, values.take(cells)))
        except ValueError as e:
            warn(f"{source.path}:{number}: {reason(e)}")
            source.unreadable += 1
            continue
        if source.lon is None and lon is not None and lat is not None:
            position(source, cells[lon], cells[lat])
    note_order(source)


def position(source: Source, lon: str, lat: str) -> None:
    """Keeps a position the file gives, when it is one."""
    lon, lat = lon.strip(), lat.strip()
    if COORDINATE.match(lon) and COORDINATE.match(lat) and -180 <= float(lon) <= 360 and -90 <= float(lat) <= 90:
        source.lon, source.lat = lon, lat


def csv_rows(path: str, text: str, skip: int) -> tuple[list[str], list[tuple[int, list[str]]]]:
    """A CSV text's first line of names and its data rows after `skip` lines, with line numbers."""
    reader = csv.reader(io.StringIO(text, newline=""))
    rows = []
    try:
        names = next(reader, [])
        for _ in range(skip):
            next(reader, None)
        for cells in reader:
            if cells and any(c.strip() for c in cells):
                rows.append((reader.line_num, cells))
    except csv.Error as e:  # a quote left open over more than the field limit, say
        raise Unusable(f"{path}:{reader.line_num}: not readable as CSV: {e}") from None
    return [n.strip() for n in names], rows


def read_erddap(text: str, source: Source, options: Options, warn) -> None:
    """ERDDAP tabledap CSV: a line of names, a line of units, then one row per record."""
    lines = lines_of(text[:100000])[:2]
    if len(lines) < 2:
        raise Unusable(f"{source.path}: no line of units after the line of names")
    names, rows = csv_rows(source.path, text, 1)
    unit_cells = [c.strip() for c in next(csv.reader([lines[1]]))]
    units = dict(enumerate(unit_cells))
    cols = Columns(source.path, names, options)
    time_column = cols.find("time", KNOWN_TIME, required=True)
    read_table(source, rows, cols, units.get(time_column, ""), options, units, warn)


def read_coops_csv(text: str, source: Source, options: Options, warn) -> None:
    """CO-OPS CSV: Date Time, Water Level, ... (or t, v, s), one row per time."""
    if text.lstrip().lower().startswith("error"):
        raise Unusable(f"{source.path}: {text.strip().splitlines()[0]}")
    names, rows = csv_rows(source.path, text, 0)
    cols = Columns(source.path, names, options)
    read_table(source, rows, cols, "", options, {}, warn)
    source.format = "coops-csv"


def read_coops_json(text: str, source: Source, options: Options, warn) -> None:
    """CO-OPS JSON: {"metadata": {id, name, lat, lon}, "data": [{t, v, s, f, q}, ...]}."""
    try:
        document = json.loads(text)
    except json.JSONDecodeError as e:
        raise Unusable(f"{source.path}:{e.lineno}: not JSON: {e.msg}") from None
    if not isinstance(document, dict):
        raise Unusable(f"{source.path}: not a CO-OPS response (no object of metadata and data)")
    if "error" in document:
        error = document["error"]
        message = error.get("message", error) if isinstance(error, dict) else error
        raise Unusable(f"{source.path}: the response is an error: {message}")
    data = document.get("data", document.get("predictions"))
    if not isinstance(data, list):
        raise Unusable(f"{source.path}: no data list in the CO-OPS response")
    metadata = document.get("metadata")
    if isinstance(metadata, dict) and "lon" in metadata and "lat" in metadata:
        position(source, str(metadata["lon"]), str(metadata["lat"]))
    value_key = options.columns.get("watlev", "v")
    time_key = options.columns.get("time", "t")
    factor = factor_of(source.path, "watlev", "m", options)
    wanted = [(4, 1, factor, ())] if "watlev" in options.quantities else []
    values = Values(source, wanted)
    starts = entry_lines(text)
    records = source.records
    for k, entry in enumerate(data):
        line = starts[k] if k < len(starts) else 0
        if not isinstance(entry, dict) or time_key not in entry:
            warn(f"{source.path}:{line}: data entry {k + 1} has no time '{time_key}'")
            source.unreadable += 1
            continue
        try:
            t = iso_stamp(str(entry[time_key]))
            v = entry.get(value_key)
            records.append((t, values.take(["", "" if v is None else str(v)])))
        except ValueError as e:
            warn(f"{source.path}:{line}: {reason(e)}")
            source.unreadable += 1
    note_order(source)


def entry_lines(text: str) -> list[int]:
    """The line on which each entry of the response's data list begins (for reports)."""
    match = re.search(r'"(?:data|predictions)"\s*:\s*\[', text)
    if not match:
        return []
    newlines = [m.start() for m in re.finditer("\n", text)]
    decoder = json.JSONDecoder()
    starts = []
    at = match.end()
    while True:
        while at < len(text) and text[at] in " \t\r\n,":
            at += 1
        if at >= len(text) or text[at] == "]":
            return starts
        starts.append(bisect_right(newlines, at - 1) + 1)
        try:
            _, at = decoder.raw_decode(text, at)
        except json.JSONDecodeError:
            return starts
