# SPDX-License-Identifier: Apache-2.0
"""A station's records from all its files made into one data line per hour.

The records of the files are taken in the order the files are named: a value of a quantity at a
stamp that an earlier record gave already is a duplicate and dropped, so the file named first
wins. For hour hh each quantity takes, among the records stamped hh:00 to hh:59, the one nearest
hh:00 that has a value of it. The water levels are then shifted up by the whole metres that keep
every one above -1 (the conversion takes a level at or below -1 as missing), and the station's
`conv` takes the shift back, so that the conversion writes the archive's values plus the user's
offset.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from decimal import Decimal

from zadimport.archives import Source, civil, decimal_text

NO_OFFSET = Decimal(-9999)  # the conv that adds nothing
HEADER = "date hour hs(m) tm(s) dir(deg) tp(s) watlev(m)\n"


@dataclass
class Station:
    """The lines of one station's data file and what making them found."""
    lines: list[str] = field(default_factory=list)
    records: int = 0
    duplicates: int = 0
    left_out: int = 0
    first: str = "-"
    last: str = "-"
    shift: int = 0
    lowest: Decimal | None = None
    conv: Decimal = NO_OFFSET


def merge(sources: list[Source]) -> tuple[dict, int, int]:
    """The values at each stamp from all files, first given first kept; the records and duplicates."""
    at: dict = {}
    records = duplicates = 0
    for source in sources:
        records += len(source.records)
        for t, values in source.records:
            held = at.get(t)
            if held is None:
                at[t] = values
                continue
            duplicate = False
            for q in range(5):
                if values[q] is not None:
                    if held[q] is None:
                        held[q] = values[q]
                    else:
                        duplicate = True
            duplicates += duplicate
    return at, records, duplicates


def hours(at: dict) -> tuple[list[tuple[int, list]], int]:
    """One entry per hour that has a record: the hour and the values nearest its start; the records
    after the first of an hour that gave it no value."""
    result = []
    left_out = 0
    hour = None
    taken = None
    gave = False
    for t in sorted(at):
        values = at[t]
        h = t // 3600
        if h != hour:
            if taken is not None:
                result.append((hour, taken))
            hour, taken = h, list(values)
            continue
        gave = False
        for q in range(5):
            if taken[q] is None and values[q] is not None:
                taken[q] = values[q]
                gave = True
        left_out += not gave
    if taken is not None:
        result.append((hour, taken))
    return result, left_out


def level_shift(levels: list[str], conv: Decimal | None) -> tuple[int, Decimal | None, Decimal]:
    """The whole metres that lift every level above -1, the lowest level, and the station's conv."""
    lowest = min((Decimal(v) for v in levels), default=None)
    shift = 0
    if lowest is not None and lowest <= -1:
        shift = int((-1 - lowest).to_integral_value(rounding="ROUND_FLOOR")) + 1
    user = Decimal(0) if conv is None or conv == NO_OFFSET else conv
    if shift == 0:
        return 0, lowest, NO_OFFSET if conv is None or conv == NO_OFFSET else conv
    if user - shift == NO_OFFSET:  # that conv would add nothing: one metre more
        shift += 1
    return shift, lowest, user - shift


def stamp_text(hour: int) -> tuple[str, str]:
    """The data file's date and hour of an hour count since 1970, and the same as YYYY-MM-DD HH."""
    y, m, d = civil(hour // 24)
    h = hour % 24
    return f"{m:02d}/{d:02d}/{y:04d} {h:02d}", f"{y:04d}-{m:02d}-{d:02d} {h:02d}"


def make(sources: list[Source], conv: Decimal | None) -> Station:
    """The data file's lines of a station fed by `sources`, in the order named."""
    at, records, duplicates = merge(sources)
    entries, left_out = hours(at)
    shift, lowest, station_conv = level_shift([v[4] for _, v in entries if v[4] is not None], conv)
    station = Station(records=records, duplicates=duplicates, left_out=left_out, shift=shift, lowest=lowest,
                      conv=station_conv)
    lines = station.lines
    lines.append(HEADER)
    day_cache: dict = {}
    for hour, values in entries:
        date = day_cache.get(hour)
        if date is None:
            date = day_cache[hour] = stamp_text(hour)[0]
        level = values[4]
        if level is not None and shift:
            level = decimal_text(Decimal(level) + shift)
        lines.append(f"{date} {values[0] or -999} {values[1] or -999} {values[2] or -999} "
                     f"{values[3] or -999} {level or -999}\n")
    if entries:
        station.first = stamp_text(entries[0][0])[1]
        station.last = stamp_text(entries[-1][0])[1]
    return station

