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

A big network is read in two steps: index_series() finds where each station's block lies without
parsing its records, and Conversion reads a station's five blocks when they are asked for, so one
station of a big network costs a pass over one file and the reading of its own records. The time
model (timeline, time_steps) is the one of zad2vorne --check: which dates exist, the usual step,
the gaps and the records out of order.
"""

from __future__ import annotations

import os
import re
from dataclasses import dataclass, field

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
ROW = RECORD + 2  # bytes of a record line with its CR LF
_CHUNK = 1 << 14  # records parsed at a time, which bounds the temporary arrays
_WINDOW = 1 << 23  # bytes of a file scanned at a time by index_series
_LAYOUTS = {integer: _layout(integer) for integer in (False, True)}
# The last character of each integer field and of the value: a digit or "*" in every record line
# (the value may also end a word: NaN, Infinity); see _presumed_records.
_FIELD_ENDS = (6, 13, 20, 27, 34, 41)


class FormatError(ValueError):
    """A series file that is not laid out as zad2vorne writes it."""

    def __init__(self, path: str, line: int, what: str) -> None:
        super().__init__(f"{path}:{line}: {what}")
        self.path, self.line, self.what = path, line, what


@dataclass
class Station:
    """One station's block: its station line and its records, in file order."""

    stnid: str  # as written, decoded as UTF-8; bytes that are not UTF-8 shown as \\xNN
    lat: float
    lon: float
    line: int  # the station line's number in the file, counted from 1
    time: np.ndarray  # (n, 6) int32: year, month, day, hour, minute, second; 0 for asterisks
    value: np.ndarray  # float64 as written: -999 when missing, NaN for asterisks
    stars: np.ndarray  # bool: a field of the record is all asterisks
    raw_id: bytes = b""  # the id's bytes as the file has them
    date_stars: np.ndarray = field(default_factory=lambda: np.zeros(0, bool))  # a date field: "*"


@dataclass
class Series:
    """One series file: which quantity it holds and its stations."""

    path: str
    quantity: str
    label: str
    stations: list[Station]


@dataclass
class Block:
    """Where one station's block lies in a series file, found without reading its records."""

    stnid: str  # as in Station
    raw_id: bytes
    lat: float
    lon: float
    line: int  # the station line's number in the file, counted from 1
    start: int  # byte offset of the station line
    offset: int  # byte offset of the first record line; the records follow ROW bytes apart
    count: int  # record lines


@dataclass
class SeriesIndex:
    """One series file's header and where its station blocks lie."""

    path: str
    quantity: str
    label: str
    integer: bool
    size: int  # bytes of the file when it was indexed
    header: int  # bytes of the three header lines
    blocks: list[Block]


def show_id(raw: bytes) -> str:
    """An id as written: UTF-8, with bytes that are not UTF-8 as \\xNN escapes."""
    return raw.decode("utf-8", "backslashreplace")


def index_series(path: str) -> SeriesIndex:
    """Find the header and each station's block of one series file; raise FormatError on a line
    that is neither. Record lines are told apart by their layout only (see _presumed_records);
    read_block() checks each one it reads."""
    with open(path, "rb") as f:
        return _index(path, f.fileno())


def _index(path: str, fd: int) -> SeriesIndex:
    size = os.fstat(fd).st_size
    header: list[bytes] = []
    blocks: list[Block] = []
    integer = False
    quantity = label = ""
    number = 1  # the number of the window's first line
    base = 0  # the window's offset in the file
    while base < size:
        data = os.pread(fd, _WINDOW, base)
        if not data:
            break  # the file was cut short while it was read
        arr = np.frombuffer(data, np.uint8)
        lf = np.flatnonzero(arr == 10)
        if lf.size == 0:
            # No line end in the window: one line longer than it, or the last line without one.
            end = _find_lf(fd, base + len(data))
            if end is None:
                raise FormatError(path, number, "the last line has no line end")
            data = os.pread(fd, end + 1 - base, base)
            arr = np.frombuffer(data, np.uint8)
            lf = np.array([end - base])
        starts = np.concatenate(([0], lf[:-1] + 1))
        no_cr = np.flatnonzero((lf == starts) | (arr[lf - 1] != 13))
        if no_cr.size:
            raise FormatError(path, number + int(no_cr[0]), "the line does not end in CR LF")
        lengths = lf - 1 - starts
        special = np.flatnonzero(~_presumed_records(arr, starts, lengths))
        if number <= 3:  # the header lines are looked at one by one
            special = np.union1d(special, np.arange(min(4 - number, lf.size)))
        done = 0  # lines of the window dealt with
        for i in special.tolist():
            _add_records(path, blocks, data, starts, done, i, number, integer)
            line = data[starts[i] : starts[i] + lengths[i]]
            at = number + i
            done = i + 1
            if at <= 3:
                header.append(line)
                if at == 3:
                    quantity, label, integer = _header(path, [h.decode("latin-1") for h in header])
                continue
            if lengths[i] == RECORD:
                parsed = _parse_line(line, integer)
                if not isinstance(parsed, str):
                    _add_records(path, blocks, data, starts, i, i + 1, number, integer)
                    continue
            raw_id, lat, lon = _station_line(path, at, line, integer)
            blocks.append(Block(show_id(raw_id), raw_id, lat, lon, at, base + int(starts[i]),
                                base + int(lf[i]) + 1, 0))
        _add_records(path, blocks, data, starts, done, lf.size, number, integer)
        number += lf.size
        base += int(lf[-1]) + 1
    if base < size:
        raise FormatError(path, number, "the last line has no line end")
    if number <= 3:
        _header(path, [h.decode("latin-1") for h in header])  # the file ends inside it
    header_size = blocks[0].start if blocks else size
    return SeriesIndex(path, quantity, label, integer, size, header_size, blocks)


def _find_lf(fd: int, offset: int) -> int | None:
    """The offset of the next line end at or after offset, or None."""
    while True:
        data = os.pread(fd, _WINDOW, offset)
        if not data:
            return None
        k = data.find(b"\n")
        if k >= 0:
            return offset + k
        offset += len(data)


def _presumed_records(arr: np.ndarray, starts: np.ndarray, lengths: np.ndarray) -> np.ndarray:
    """Tell which lines are taken for record lines without parsing them.

    Such a line has 56 characters, ends each field with a digit or "*" (the value also with "N"
    or "y" of NaN and Infinity), and has no "E" where a real's decimal point stands: every record
    line passes. A station line of 56 characters (an id of 3) that zad2vorne writes never does:
    a latitude in fixed form has blanks where the day field ends, one in exponent form is followed
    by a longitude whose fixed form ends in blanks, whose exponent form has its "E" at the point,
    and whose NaN or Infinity leaves a blank where the minute field ends. Lines that pass but could
    still be station lines (blanks where a station line has them, none inside a latitude) are left
    to the exact test, so a station line is never taken for records.
    """
    ok = lengths == RECORD
    at = starts[ok]
    col = {c: arr[at + c] for c in (*_FIELD_ENDS, 0, 4, 7, 14, 21, 30, 51, 55)}
    good = np.ones(at.size, bool)
    for c in _FIELD_ENDS:
        good &= ((col[c] - 48) < 10) | (col[c] == 42)
    e = col[55]
    good &= ((e - 48) < 10) | (e == 42) | (e == 78) | (e == 121)
    good &= col[51] != 69
    maybe_station = (col[0] == 32) & (col[4] == 32) & (col[30] == 32) & (col[7] != 32) \
        & (col[14] != 32) & (col[21] != 32)
    ok[ok] = good & ~maybe_station
    return ok


def _add_records(path: str, blocks: list[Block], data: bytes, starts: np.ndarray, lo: int, hi: int,
                 number: int, integer: bool) -> None:
    """Count the window's lines lo to hi-1, record lines, into the last station's block."""
    if hi <= lo:
        return
    if not blocks:
        line = data[starts[lo] : starts[lo] + RECORD]
        parsed = _parse_line(line, integer)
        raise FormatError(path, number + lo, parsed if isinstance(parsed, str)
                          else "a record line before the first station line")
    blocks[-1].count += hi - lo


def read_block(fd: int, path: str, block: Block, integer: bool) -> Station:
    """Read one station's records; raise FormatError naming the first line that is wrong."""
    data = os.pread(fd, block.count * ROW, block.offset)
    if len(data) != block.count * ROW:
        raise FormatError(path, block.line + 1 + len(data) // ROW, "the file ends inside the station's"
                          " records (was it changed while it was read?)")
    rows = np.frombuffer(data, np.uint8).reshape(-1, ROW)
    shaped = (rows[:, RECORD] == 13) & (rows[:, RECORD + 1] == 10)
    if not shaped.all() or data.count(b"\n") != block.count:
        raise _Unaligned(path)
    time, value, stars, date_stars, good = _parse_records(rows[:, :RECORD], integer)
    if not good.all():
        k = int(np.flatnonzero(~good)[0])
        raise FormatError(path, block.line + 1 + k, _parse_line(rows[k, :RECORD].tobytes(), integer))
    return Station(block.stnid, block.lat, block.lon, block.line, time, value, stars, block.raw_id,
                   date_stars)


class _Unaligned(Exception):
    """A block is not where the index said: the file must be indexed on its own."""


def read_series(path: str) -> Series:
    """Read one series file; raise FormatError naming the first line that is wrong."""
    with open(path, "rb") as f:
        index = _index(path, f.fileno())
        stations = [read_block(f.fileno(), path, b, index.integer) for b in index.blocks]
    return Series(path, index.quantity, index.label, stations)


class Conversion:
    """The five series files of a conversion, indexed; each station's records read on demand.

    The first file is indexed line by line. The others hold the same station and record lines
    after headers of other lengths, so their blocks are taken at the same places, shifted, once
    each station line is found there; a file where one is not is indexed on its own and compared
    as read_conversion() does. Reading a station checks its dates against the first file's.
    """

    def __init__(self, directory: str = ".") -> None:
        self.directory = directory
        self.paths = {q: os.path.join(directory, FILE_NAMES[q]) for q in QUANTITIES}
        self._fds: dict[str, int] = {}
        try:
            for q in QUANTITIES:
                self._fds[q] = os.open(self.paths[q], os.O_RDONLY | getattr(os, "O_CLOEXEC", 0))
            first = QUANTITIES[0]
            self.index = {first: _index(self.paths[first], self._fds[first])}
            for q in QUANTITIES[1:]:
                self.index[q] = self._follow(q)
        except BaseException:
            self.close()
            raise

    @property
    def stations(self) -> list[Block]:
        """The stations, in file order, as the first file's blocks."""
        return self.index[QUANTITIES[0]].blocks

    def close(self) -> None:
        """Close the files."""
        for fd in self._fds.values():
            os.close(fd)
        self._fds.clear()

    def __enter__(self) -> Conversion:
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def _follow(self, q: str) -> SeriesIndex:
        """Index file q from the first file's index, or on its own where they differ."""
        first = self.index[QUANTITIES[0]]
        fd, path = self._fds[q], self.paths[q]
        head = os.pread(fd, 4096, 0)
        lines = head.split(b"\n", 3)
        if len(lines) < 4 or not all(h.endswith(b"\r") for h in lines[:3]):
            return self._compared(q, _index(path, fd))
        quantity, label, integer = _header(path, [h[:-1].decode("latin-1") for h in lines[:3]])
        if quantity != q:
            raise FormatError(path, 1, f"the title is that of the {quantity} file")
        shift = sum(len(h) + 1 for h in lines[:3]) - first.header
        if os.fstat(fd).st_size != first.size + shift or not self._same_station_lines(fd, shift):
            return self._compared(q, _index(path, fd))
        blocks = [Block(b.stnid, b.raw_id, b.lat, b.lon, b.line, b.start + shift, b.offset + shift, b.count)
                  for b in first.blocks]
        return SeriesIndex(path, quantity, label, integer, first.size + shift, first.header + shift, blocks)

    def _same_station_lines(self, fd: int, shift: int) -> bool:
        first_fd = self._fds[QUANTITIES[0]]
        for b in self.stations:
            n = b.offset - b.start
            if os.pread(fd, n, b.start + shift) != os.pread(first_fd, n, b.start):
                return False
        return True

    def _compared(self, q: str, index: SeriesIndex) -> SeriesIndex:
        """Check that file q, indexed on its own, holds the first file's stations."""
        first = self.index[QUANTITIES[0]]
        if index.quantity != q:
            raise FormatError(index.path, 1, f"the title is that of the {index.quantity} file")
        for a, b in zip(first.blocks, index.blocks):
            if a.raw_id != b.raw_id or a.count != b.count:
                raise FormatError(index.path, b.line, f"station {b.stnid} with {b.count} records where"
                                  f" {first.path}:{a.line} has {a.stnid} with {a.count}")
        for longer, shorter in ((first, index), (index, first)):
            if len(longer.blocks) > len(shorter.blocks):
                extra = longer.blocks[len(shorter.blocks)]
                raise FormatError(longer.path, extra.line, f"station {extra.stnid} is missing from {shorter.path}")
        return index

    def read(self, k: int) -> dict[str, Station]:
        """Read station k's records from the five files; raise FormatError where they are wrong or
        their dates differ from the first file's."""
        first = QUANTITIES[0]
        out: dict[str, Station] = {}
        for q in QUANTITIES:
            index = self.index[q]
            try:
                s = read_block(self._fds[q], index.path, index.blocks[k], index.integer)
            except _Unaligned:
                if q == first:
                    raise FormatError(index.path, index.blocks[k].line, "the file was changed while it was read")
                self.index[q] = self._compared(q, _index(index.path, self._fds[q]))
                index = self.index[q]
                s = read_block(self._fds[q], index.path, index.blocks[k], index.integer)
            if q != first:
                a = out[first]
                differ = np.flatnonzero((a.time != s.time).any(axis=1) | (a.date_stars != s.date_stars))
                if differ.size:
                    raise FormatError(index.path, s.line + 1 + int(differ[0]),
                                      f"the date differs from {self.paths[first]}:{a.line + 1 + int(differ[0])}")
                s.time, s.date_stars = a.time, a.date_stars  # one copy of the dates
            out[q] = s
        return out


def read_conversion(directory: str = ".") -> dict[str, Series]:
    """Read the five series files of a conversion; raise FormatError if they disagree."""
    with Conversion(directory) as c:
        stations = [c.read(k) for k in range(len(c.stations))]
        return {q: Series(c.paths[q], q, c.index[q].label, [s[q] for s in stations]) for q in QUANTITIES}


def missing(value: np.ndarray) -> np.ndarray:
    """Tell which values are the missing marker -999."""
    return value == MISSING


def datetimes(time: np.ndarray) -> np.ndarray:
    """Turn (n, 6) date columns into datetime64[s]; NaT where they are no calendar date and time
    of day (hours 0 to 23, years 1 to 9999). timeline() is the time model of the check."""
    y, mo, d, h, mi, s = time.T
    month = (y - 1970) * 12 + mo - 1
    day = np.array(month, "datetime64[M]").astype("datetime64[D]") + (d - 1)
    ok = (mo >= 1) & (mo <= 12) & (d >= 1) & (h >= 0) & (h <= 23) & (mi >= 0) & (mi <= 59) \
        & (s >= 0) & (s <= 59) & (y >= 1) & (y <= 9999)
    ok &= day.astype("datetime64[M]") == np.array(month, "datetime64[M]")  # day within the month
    stamp = day.astype("datetime64[s]") + (h * 3600 + mi * 60 + s)
    return np.where(ok, stamp, np.datetime64("NaT"))


def days_from_civil(y: np.ndarray, m: np.ndarray, d: np.ndarray) -> np.ndarray:
    """Days since 1970-01-01 of dates of the proleptic Gregorian calendar (months 1-12), any year."""
    y = y.astype(np.int64) - (m <= 2)
    era = np.floor_divide(y, 400)
    year_of_era = y - era * 400
    day_of_year = (153 * (m.astype(np.int64) + np.where(m > 2, -3, 9)) + 2) // 5 + d.astype(np.int64) - 1
    day_of_era = year_of_era * 365 + year_of_era // 4 - year_of_era // 100 + day_of_year
    return era * 146097 + day_of_era - 719468


# The instants matplotlib can show: 0001-01-01 00:00 up to 9999-12-31 23:59:59 UTC.
FIRST_SHOWN = int(days_from_civil(np.array([1]), np.array([1]), np.array([1]))[0]) * 86400
LAST_SHOWN = int(days_from_civil(np.array([10000]), np.array([1]), np.array([1]))[0]) * 86400 - 1
LONGEST_USUAL_STEP = 168  # hours


def timeline(time: np.ndarray, date_stars: np.ndarray | None = None) -> tuple[np.ndarray, np.ndarray]:
    """Seconds since 1970-01-01 00:00 UTC of each record, and whether its date exists.

    A date exists when no field of it is asterisks, its month is 1-12, its day within its month
    (any year, by the proleptic Gregorian calendar), its hour 0-24 and its minute and second 0-59.
    Hour 24 is the next day's hour 0. Seconds are 0 where the date does not exist.
    """
    y, mo, d, h, mi, s = (c.astype(np.int64) for c in time.T)
    leap = (np.mod(y, 4) == 0) & ((np.mod(y, 100) != 0) | (np.mod(y, 400) == 0))
    month_days = np.array([0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31])[np.clip(mo, 0, 12)] \
        + (leap & (mo == 2))
    exists = (mo >= 1) & (mo <= 12) & (d >= 1) & (d <= month_days) & (h >= 0) & (h <= 24) \
        & (mi >= 0) & (mi <= 59) & (s >= 0) & (s <= 59)
    if date_stars is not None and date_stars.size:
        exists &= ~date_stars
    mo, d = np.where(exists, mo, 1), np.where(exists, d, 1)
    seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s
    return np.where(exists, seconds, 0), exists


@dataclass
class TimeSteps:
    """Gaps and order by the rule of zad2vorne --check, over the records whose date exists, in
    file order: the usual step is the most common step between consecutive records among steps
    of 1 to 168 hours (the shorter of two as common; 0 for none); a gap is a step longer than the
    usual step, and a step longer than 168 hours always is one; a record not later than the one
    before is out of order."""

    usual: int  # hours; 0 when there is none
    gaps: np.ndarray  # indices of the records after a gap
    order: np.ndarray  # indices of the records out of order


def time_steps(seconds: np.ndarray, exists: np.ndarray) -> TimeSteps:
    """Find the usual step, the gaps and the records out of order (see TimeSteps)."""
    at = np.flatnonzero(exists)
    step = np.diff(seconds[at])
    hours, rest = np.divmod(step, 3600)
    usable = (rest == 0) & (hours >= 1) & (hours <= LONGEST_USUAL_STEP)
    counts = np.bincount(hours[usable], minlength=LONGEST_USUAL_STEP + 1)
    usual = int(np.argmax(counts)) if counts.any() else 0  # argmax takes the first, the shorter
    longest = (usual or LONGEST_USUAL_STEP) * 3600
    return TimeSteps(usual, at[1:][step > longest], at[1:][step <= 0])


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


def _station_line(path: str, number: int, line: bytes, integer: bool) -> tuple[bytes, float, float]:
    """Parse ' STNID LAT LON': the id, then two 25-character fields, each after one blank."""
    if len(line) >= 53 and line[0] == line[-26] == line[-52] == 32:
        try:
            return line[1:-52], float(line[-51:-26].decode("latin-1")), float(line[-25:].decode("latin-1"))
        except ValueError:
            pass
    if len(line) == RECORD:
        raise FormatError(path, number, _parse_line(line, integer))
    raise FormatError(path, number, f"neither a record line nor a station line: {show_id(line)!r}")


def _parse_records(lines: np.ndarray, integer: bool):
    """Parse record lines, an (n, 56) array; return time, value, stars, date stars, which parsed."""
    n = lines.shape[0]
    time = np.zeros((n, 6), np.int32)
    value = np.zeros(n)
    stars = np.zeros(n, bool)
    date_stars = np.zeros(n, bool)
    good = np.zeros(n, bool)
    for lo in range(0, n, _CHUNK):
        hi = min(n, lo + _CHUNK)
        time[lo:hi], value[lo:hi], good[lo:hi] = _plain_records(lines[lo:hi], integer)
    # Lines with asterisks, words or faults, which are rare, are read one by one.
    for i in np.flatnonzero(~good):
        line = lines[i].tobytes()
        parsed = _parse_line(line, integer)
        if not isinstance(parsed, str):
            time[i], value[i], stars[i] = parsed
            date_stars[i] = b"*" in line[:42]  # only a field of asterisks holds one
            good[i] = True
    return time, value, stars, date_stars, good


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
