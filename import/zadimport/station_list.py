# SPDX-License-Identifier: Apache-2.0
"""The station list ZAD_Stations_v1.txt: read as the conversion reads it, and written so it reads so.

A list holds the station count on line 1, a header on line 2, then one record per station:
`stnid filename lon lat datum conv`, values separated by blanks or commas. A text that holds a
blank, tab, comma, semicolon or slash, begins with a quote mark or with digits and `*`, or is
empty, is quoted with apostrophes (an apostrophe in it doubled). Reading keeps each record's own
text, so that the stations a run does not replace are written back as they stood.
"""

from __future__ import annotations

import re
from dataclasses import dataclass

NAME = "ZAD_Stations_v1.txt"
HEADER = "stnid  filename  lon  lat  datum  conv\n"
TEXT_LIMIT = 120  # the conversion keeps the first 120 characters of a text
NEEDS_QUOTES = re.compile(r"[ \t,;/'\"]|^\d+\*|^$")


class ListError(Exception):
    """A station list that cannot be read: `PROG: FILE:LINE: why`."""


@dataclass
class Entry:
    """One station record: its id and data file name as the conversion reads them, and its text."""
    stnid: str
    filename: str
    text: str  # the record's lines, each ending in LF


def quote(text: str) -> str:
    """A text value as the list must hold it to be read back as `text`."""
    if NEEDS_QUOTES.search(text):
        return "'" + text.replace("'", "''") + "'"
    return text


def record(stnid: str, filename: str, lon: str, lat: str, datum: str, conv: str) -> str:
    """A station record line."""
    return f"{quote(stnid)}  {quote(filename)}  {lon}  {lat}  {quote(datum)}  {conv}\n"


def unfit_text(text: str) -> str | None:
    """Why a text cannot stand in the list (None when it can)."""
    if len(text) > TEXT_LIMIT:
        return f"longer than {TEXT_LIMIT} characters"
    if any(ord(c) < 32 or ord(c) == 127 for c in text):
        return "holds a control character"
    if text != text.strip():
        return "begins or ends with a blank"
    return None


def write(entries: list[Entry]) -> str:
    """The text of a list of these records."""
    return f"{len(entries)}\n{HEADER}" + "".join(e.text for e in entries)


def read(path: str, text: str) -> list[Entry]:
    """The records of a list's text, as many as its count says; ListError when it is not a list."""
    lines = text.split("\n")
    count_match = re.match(r"[ \t]*[+-]?\d+", lines[0]) if lines else None
    if not count_match:
        raise ListError(f"{path}:1: no station count")
    count = int(count_match.group())
    if len(lines) < 2 or (len(lines) == 2 and lines[1] == ""):
        raise ListError(f"{path}:2: no header line")
    entries = []
    number = 2  # index of the next line to read
    for _ in range(max(count, 0)):
        start = number
        values: list[str] = []
        while len(values) < 6:
            if number >= len(lines) or (number == len(lines) - 1 and lines[number] == ""):
                raise ListError(f"{path}:{number}: the list ends before its {count} stations")
            ended = scan(lines[number], values, path, number + 1)
            number += 1
            if ended:
                break
        while len(values) < 2:
            values.append("")
        entries.append(Entry(values[0], values[1], "".join(line + "\n" for line in lines[start:number])))
    return entries


def scan(line: str, values: list[str], path: str, number: int) -> bool:
    """Adds a line's values to a record's (texts unquoted, commas making nulls); whether a slash
    or the sixth value ended the record."""
    at = 0
    n = len(line.rstrip("\r"))
    while at < n and len(values) < 6:
        c = line[at]
        if c in " \t\r":
            at += 1
            continue
        if c in ",;":
            # A separator before any value on the line, or a second one, gives a null value.
            at += 1
            j = at
            while j < n and line[j] in " \t":
                j += 1
            if j < n and line[j] in ",;":
                values.append("")
            at = j
            continue
        if c == "/":
            return True
        if c in "'\"":
            j = at + 1
            text = []
            while True:
                k = line.find(c, j)
                if k < 0:
                    raise ListError(f"{path}:{number}: a quoted text without its closing quote")
                text.append(line[j:k])
                if k + 1 < n and line[k + 1] == c:
                    text.append(c)
                    j = k + 2
                    continue
                at = k + 1
                break
            values.append("".join(text))
            continue
        j = at
        while j < n and line[j] not in " \t,;/\r":
            j += 1
        values.append(line[at:j])
        at = j
    return len(values) >= 6
