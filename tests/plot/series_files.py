# SPDX-License-Identifier: Apache-2.0
"""Write the five series files of a conversion as zad2vorne lays them out, for the plot tests.

A station is its id (bytes, written as they are), its position and a list of records; a record is
its date fields (integers, or texts such as "*******" written as they stand) and, for each quantity
that does not take the default, the value field's text. Fields too wide for 7 characters are all
asterisks, as the converter writes them.
"""

from __future__ import annotations

import os

QUANTITIES = ("hs", "dir", "tm", "tp", "watlev")  # the converter's order of the files
TITLES = {"hs": "Wave Height", "dir": "Wave Direction", "tm": "Average Wave Period",
          "tp": "Peak Wave Period", "watlev": "Water Level"}
LABELS = {"hs": "hs (m)", "dir": "dir (degrees)", "tm": "tp (s)", "tp": "tp (s)", "watlev": "watlev (m)"}
DEFAULTS = {"hs": "1.2500", "dir": "180", "tm": "5.5000", "tp": "8.0000", "watlev": "0.1500"}


def field(value: int | str, width: int) -> str:
    """A right-aligned integer field, all asterisks when the number does not fit."""
    text = value if isinstance(value, str) else str(value)
    return text.rjust(width) if len(text) <= width else "*" * width


def record(date: tuple, values: dict[str, str] | None = None, quantity: str = "hs") -> bytes:
    """One 56-character record line with CR LF: year, month, day, hour[, minute, second], value."""
    fields = list(date) + [0] * (6 - len(date))
    value = (values or {}).get(quantity, DEFAULTS[quantity])
    return ("".join(field(f, 7) for f in fields) + field(value, 14) + "\r\n").encode("latin-1")


def station_line(stnid: bytes, lat: float = 28.867, lon: float = -90.42) -> bytes:
    """' STNID LAT LON', each position in a 25-character field."""
    return b" " + stnid + f" {lat:20.15f}      {lon:20.15f}     \r\n".encode()


def write_conversion(directory: str, stations: list[tuple], lat: float = 28.867) -> None:
    """Write the five files: stations are (stnid bytes, [(date, values) or date, ...])."""
    os.makedirs(directory, exist_ok=True)
    for q in QUANTITIES:
        with open(os.path.join(directory, f"{q}_ZAD_v1.VORNE"), "wb") as f:
            f.write(f" % VORNE generic format - {TITLES[q]}\r\n % year month day hour min sec {LABELS[q]}"
                    "\r\n ZAD UTC NAVD\r\n".encode())
            for stnid, records in stations:
                f.write(station_line(stnid, lat))
                for r in records:
                    date, values = (r if isinstance(r[0], tuple) else (r, None))
                    f.write(record(date, values, q))


def hourly(count: int, start: tuple = (2010, 1, 14, 0), values: dict | None = None) -> list:
    """count hourly records from start (no day past the 28th is crossed wrongly: days roll at 24)."""
    y, mo, d, h = start
    out = []
    for _ in range(count):
        out.append(((y, mo, d, h), values) if values else (y, mo, d, h))
        h += 1
        if h == 24:
            h, d = 0, d + 1
    return out
