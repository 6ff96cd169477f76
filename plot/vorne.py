# SPDX-License-Identifier: Apache-2.0
"""Read the VORNE series files that zad2vorne writes into numpy arrays.

    >>> import vorne
    >>> hs = vorne.read_series("hs_ZAD_v1.VORNE")
    >>> station = hs.stations[0]
    >>> station.stnid, station.lat, station.lon, station.value[:3]

A series file has three header lines, then per station a station line (" STNID LAT LON", the
position as two 25-character fields) and its record lines: year, month, day, hour, minute and
second as 7-character integer fields, then the value as a 14-character field, with 4 decimals or,
for the direction, an integer. Every line ends in CR LF. A field too narrow for its value is all
asterisks; a missing value is -999.
"""

from __future__ import annotations

import os
import re
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass

import numpy as np

VERSION = "@PROJECT_VERSION@"  # the build puts the project's version here

# The quantities in the order of the plot panels, and their files.
QUANTITIES = ("hs", "tm", "tp", "dir", "watlev")
FILE_NAMES = {q: f"{q}_ZAD_v1.VORNE" for q in QUANTITIES}
# Title -> quantity, column labels, whether the value is an integer. Older files of the format
# label the mean period's column "tp (s)".
_HEADERS = {
    "Wave Height": ("hs", ("hs (m)",), False),
    "Wave Direction": ("dir", ("dir (degrees)",), True),
    "Average Wave Period": ("tm", ("tm (s)", "tp (s)"), False),
    "Peak Wave Period": ("tp", ("tp (s)",), False),
    "Water Level": ("watlev", ("watlev (m)",), False),
}
_TITLE = " % VORNE generic format - "
_COLUMNS = " % year month day hour min sec "
_SOURCE = " ZAD UTC NAVD"

MISSING = -999.0

_FIELDS = ("year", "month", "day", "hour", "minute", "second", "value")
_INTEGER = re.compile(rb" *-?[0-9]+|\*+")
_REAL = re.compile(rb" *-?[0-9]+\.[0-9]{4}|\*+| *NaN| *[-+]Infinity")


def _layout(integer: bool) -> tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray]:
    """Describe a record line by column: integer parts, where a minus may be, starts, ends."""
    spans = [(k, k + 7) for k in range(0, 42, 7)] + ([(42, 56)] if integer else [(42, 51), (52, 56)])
    whole, signed, start = (np.zeros(RECORD, bool) for _ in range(3))
    for a, b in spans:
        whole[a:b] = True
        start[a] = True
    whole[52:] = integer  # the decimals of a real are digits only
    signed[42 : 56 if integer else 51] = True
    return whole, signed, start, np.array([b - 1 for a, b in spans])


RECORD = 56  # characters of a record line before CR LF
_CHUNK = 1 << 14  # records parsed at a time, which bounds the temporary arrays
_LAYOUTS = {integer: _layout(integer) for integer in (False, True)}


class FormatError(ValueError):
    """A series file that is not laid out as zad2vorne writes it."""

    def __init__(self, path: str, line: int, what: str) -> None:
        super().__init__(f"{path}:{line}: {what}")
        self.path, self.line, self.what = path, line, what


@dataclass
class Station:
    """One station's block: its station line and its records, in file order."""

    stnid: str
    lat: float
    lon: float
    line: int  # the station line's number in the file, counted from 1
    time: np.ndarray  # (n, 6) int32: year, month, day, hour, minute, second; 0 for asterisks
    value: np.ndarray  # float64 as written: -999 when missing, NaN for asterisks
    stars: np.ndarray  # bool: a field of the record is all asterisks


@dataclass
class Series:
    """One series file: which quantity it holds and its stations."""

    path: str
    quantity: str
    label: str
    stations: list[Station]


def read_series(path: str) -> Series:
    """Read one series file; raise FormatError naming the first line that is wrong."""
    with open(path, "rb") as f:
        data = np.frombuffer(f.read(), np.uint8)
    lf = np.flatnonzero(data == 10)
    if data.size and data[-1] != 10:
        raise FormatError(path, lf.size + 1, "the last line has no line end")
    no_cr = np.flatnonzero((lf == 0) | (data[lf - 1] != 13))
    if no_cr.size:
        raise FormatError(path, int(no_cr[0]) + 1, "the line does not end in CR LF")
    starts = np.concatenate(([0], lf[:-1] + 1))
    lengths = lf - 1 - starts

    def text(i: int) -> str:
        return data[starts[i] : starts[i] + lengths[i]].tobytes().decode("latin-1")

    quantity, label, integer = _header(path, [text(i) for i in range(min(3, lf.size))])
    # Record lines are the lines of 56 characters; a station line of 56 characters is told from
    # them by its position fields, which never parse as record fields.
    rows = np.flatnonzero(lengths[3:] == RECORD) + 3
    time, value, stars, good = _parse_records(data, starts[rows], integer)
    if not good.all():
        rows, time, value, stars = rows[good], time[good], value[good], stars[good]
    is_station = np.ones(lf.size, bool)
    is_station[:3] = False
    is_station[rows] = False
    others = np.flatnonzero(is_station)
    if rows.size and (not others.size or rows[0] < others[0]):
        raise FormatError(path, int(rows[0]) + 1, "a record line before the first station line")
    bounds = np.searchsorted(rows, np.append(others, lf.size))
    stations = []
    for i, lo, hi in zip(others.tolist(), bounds[:-1], bounds[1:]):
        stnid, lat, lon = _station_line(path, i + 1, text(i), integer)
        stations.append(Station(stnid, lat, lon, i + 1, time[lo:hi], value[lo:hi], stars[lo:hi]))
    return Series(path, quantity, label, stations)


def read_conversion(directory: str = ".") -> dict[str, Series]:
    """Read the five series files of a conversion; raise FormatError if they disagree."""
    with ThreadPoolExecutor(2) as pool:  # numpy lets go of the interpreter while it parses
        series = dict(zip(QUANTITIES, pool.map(read_series, (os.path.join(directory, FILE_NAMES[q])
                                                             for q in QUANTITIES))))
    first = series[QUANTITIES[0]]
    for q in QUANTITIES[1:]:
        s = series[q]
        if s.quantity != q:
            raise FormatError(s.path, 1, f"the title is that of the {s.quantity} file")
        for a, b in zip(first.stations, s.stations):
            if a.stnid != b.stnid or len(a.value) != len(b.value):
                raise FormatError(s.path, b.line, f"station {b.stnid} with {len(b.value)} records where"
                                  f" {first.path}:{a.line} has {a.stnid} with {len(a.value)}")
            differ = np.flatnonzero((a.time != b.time).any(axis=1))
            if differ.size:
                raise FormatError(s.path, b.line + 1 + int(differ[0]),
                                  f"the date differs from {first.path}:{a.line + 1 + int(differ[0])}")
            b.time = a.time  # one copy of the dates
        for longer, shorter in ((first, s), (s, first)):
            if len(longer.stations) > len(shorter.stations):
                extra = longer.stations[len(shorter.stations)]
                raise FormatError(longer.path, extra.line, f"station {extra.stnid} is missing from {shorter.path}")
    return series


def missing(value: np.ndarray) -> np.ndarray:
    """Tell which values are the missing marker -999."""
    return value == MISSING


def datetimes(time: np.ndarray) -> np.ndarray:
    """Turn (n, 6) date columns into datetime64[s]; NaT where they are no date and time."""
    y, mo, d, h, mi, s = time.T
    month = (y - 1970) * 12 + mo - 1
    day = np.array(month, "datetime64[M]").astype("datetime64[D]") + (d - 1)
    ok = (mo >= 1) & (mo <= 12) & (d >= 1) & (h >= 0) & (h <= 23) & (mi >= 0) & (mi <= 59) \
        & (s >= 0) & (s <= 59) & (y >= 1) & (y <= 9999)
    ok &= day.astype("datetime64[M]") == np.array(month, "datetime64[M]")  # day within the month
    stamp = day.astype("datetime64[s]") + (h * 3600 + mi * 60 + s)
    return np.where(ok, stamp, np.datetime64("NaT"))


def _header(path: str, lines: list[str]) -> tuple[str, str, bool]:
    """Check the three header lines; return the quantity, column label and integer flag."""
    if len(lines) < 3:
        raise FormatError(path, len(lines) + 1, "the file ends inside its three header lines")
    title = lines[0][len(_TITLE):] if lines[0].startswith(_TITLE) else None
    if title not in _HEADERS:
        raise FormatError(path, 1, f"not a VORNE series title: {lines[0]!r}")
    quantity, labels, integer = _HEADERS[title]
    label = lines[1][len(_COLUMNS):]
    if not lines[1].startswith(_COLUMNS) or label not in labels:
        raise FormatError(path, 2, f"expected the column line {_COLUMNS + labels[0]!r}")
    if lines[2] != _SOURCE:
        raise FormatError(path, 3, f"expected the line {_SOURCE!r}")
    return quantity, label, integer


def _station_line(path: str, number: int, line: str, integer: bool) -> tuple[str, float, float]:
    """Parse ' STNID LAT LON': the id, then two 25-character fields, each after one blank."""
    if len(line) >= 53 and line[0] == line[-26] == line[-52] == " ":
        try:
            return line[1:-52], float(line[-51:-26]), float(line[-25:])
        except ValueError:
            pass
    if len(line) == RECORD:
        raise FormatError(path, number, _parse_line(line.encode("latin-1"), integer))
    raise FormatError(path, number, f"neither a record line nor a station line: {line!r}")


def _parse_records(data: np.ndarray, starts: np.ndarray, integer: bool):
    """Parse the record lines at the given offsets; return time, value, stars and which parsed."""
    # A station's records lie back to back: copy each run of them once, then read them as rows.
    cut = np.flatnonzero(np.diff(starts) != RECORD + 2) + 1
    runs = zip(np.r_[0, cut], np.r_[cut, starts.size]) if starts.size else []
    lines = np.concatenate([data[starts[a] : starts[a] + (b - a) * (RECORD + 2)] for a, b in runs]
                           + [data[:0]]).reshape(-1, RECORD + 2)[:, :RECORD]
    n = starts.size
    time = np.zeros((n, 6), np.int32)
    value = np.zeros(n)
    stars = np.zeros(n, bool)
    good = np.zeros(n, bool)
    for lo in range(0, n, _CHUNK):
        hi = min(n, lo + _CHUNK)
        time[lo:hi], value[lo:hi], good[lo:hi] = _plain_records(lines[lo:hi], integer)
    # Lines with asterisks, words or faults, which are rare, are read one by one.
    for i in np.flatnonzero(~good):
        parsed = _parse_line(lines[i].tobytes(), integer)
        if not isinstance(parsed, str):
            time[i], value[i], stars[i] = parsed
            good[i] = True
    return time, value, stars, good


def _plain_records(rows: np.ndarray, integer: bool) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Read record lines of plain numbers, dates unsigned; return time, value, which rows are such."""
    whole, signed, start, ends = _LAYOUTS[integer]
    digits = rows - 48
    digit = digits < 10  # a byte below "0" wraps around
    digits *= digit
    blank = rows == 32
    minus = rows == 45
    lead = blank | minus
    ok = digit | (blank & whole) | (minus & signed)
    if not integer:
        ok[:, 51] = rows[:, 51] == 46
    ok[:, 1:] &= ~lead[:, 1:] | blank[:, :-1] | start[1:]  # a blank or minus only after a blank
    ok = ok.all(axis=1) & digit[:, ends].all(axis=1)
    time = _fold(digits[:, :42].reshape(-1, 6, 7), np.int32)
    if integer:
        value = _fold(digits[:, 42:], np.int64).astype(float)
    else:
        # One division of an exact integer gives the double nearest the decimal text, as float() does.
        value = (_fold(digits[:, 42:51], np.int64) * 10000 + _fold(digits[:, 52:], np.int64)) / 10000
    value[minus[:, 42:].any(axis=1)] *= -1  # -0.0000 too, the sign of a value rounded to zero
    return time, value, ok


def _fold(digits: np.ndarray, dtype: type) -> np.ndarray:
    """Turn digit values along the last axis into the numbers they write."""
    number = digits[..., 0].astype(dtype)
    for j in range(1, digits.shape[-1]):
        number *= 10
        number += digits[..., j]
    return number


def _parse_line(line: bytes, integer: bool):
    """Read one 56-character record line; return time, value and stars, or what is wrong."""
    fields = [line[k : k + 7] for k in range(0, 42, 7)] + [line[42:]]
    for name, field in zip(_FIELDS, fields):
        if not (_INTEGER if integer or name != "value" else _REAL).fullmatch(field):
            kind = "an integer" if integer or name != "value" else "a number with 4 decimals"
            return f"the {name} field {field.decode('latin-1')!r} of the record line is not {kind}"
    stars = [f.startswith(b"*") for f in fields]
    time = [0 if s else int(f) for s, f in zip(stars[:6], fields)]
    value = float("nan") if stars[6] else float(fields[6])
    return time, value, any(stars)
