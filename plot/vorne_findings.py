# SPDX-License-Identifier: Apache-2.0
"""Read the findings of `zad2vorne --check --format=jsonl`, to mark them on the stations' pictures.

The file is JSON Lines: a "check" object first, then "problem", "finding" and "station" objects in
file order, a "summary" last; objects of other types are passed over. A finding names its data
file, its station, its time (ISO 8601 UTC, or null where the line has no date that exists), the
quantity and test, the QARTOD flag (3 SUSPECT, 4 FAIL) and the value (null where it is NaN or
infinite). A name with bytes that are not UTF-8 carries them in a sibling field "<name>_hex".

A station of the series files is matched with the check's "station" object at its place when
their ids agree (so two stations of one id with different data files keep their own findings),
else by its id alone.
"""

from __future__ import annotations

import json
import re
from dataclasses import dataclass

import numpy as np

import vorne

QUANTITIES = ("hs", "tm", "dir", "tp", "watlev", "time")
TESTS = ("range", "spike", "rate", "flat", "gap", "order")
SUSPECT, FAIL = 3, 4
_TIME = re.compile(r"([-+]?[0-9]{4,})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})Z")


class FindingsError(ValueError):
    """A findings file that is not the output of zad2vorne --check --format=jsonl."""

    def __init__(self, path: str, line: int, what: str) -> None:
        super().__init__(f"{path}:{line}: {what}")


@dataclass
class Finding:
    """One finding: where it is marked and how."""

    quantity: str
    test: str
    flag: int
    seconds: int | None  # since 1970-01-01 00:00 UTC; None without a time
    value: float | None


class Findings:
    """The findings of one check, by station."""

    def __init__(self) -> None:
        self.by_key: dict[tuple[bytes, bytes], list[Finding]] = {}
        self.by_id: dict[bytes, list[Finding]] = {}
        self.stations: list[tuple[bytes, bytes]] = []  # (data file, id) of each "station" object

    def of_station(self, k: int, raw_id: bytes) -> list[Finding]:
        """The findings of the k-th station of the conversion, whose id is raw_id."""
        if k < len(self.stations) and self.stations[k][1] == raw_id:
            return self.by_key.get(self.stations[k], [])
        return self.by_id.get(raw_id, [])


def _raw(record: dict, name: str, path: str, number: int) -> bytes:
    """A name's bytes: from its "_hex" field where there is one."""
    if isinstance(record.get(name + "_hex"), str):
        try:
            return bytes.fromhex(record[name + "_hex"])
        except ValueError:
            raise FindingsError(path, number, f'"{name}_hex" is not hexadecimal') from None
    if not isinstance(record.get(name), str):
        raise FindingsError(path, number, f'a {record.get("type")} without a "{name}" text')
    return record[name].encode("utf-8", "surrogatepass")


def read_findings(path: str) -> Findings:
    """Read a findings file; raise FindingsError naming the first line that is wrong, OSError if
    it cannot be read."""
    out = Findings()
    pending: list[tuple[Finding, tuple]] = []  # findings with a time, converted together below
    with open(path, "rb") as f:
        number = 0
        for number, raw in enumerate(f, 1):
            try:
                record = json.loads(raw.decode("utf-8").rstrip("\n"))
            except (UnicodeDecodeError, ValueError) as e:
                raise FindingsError(path, number, f"not a line of JSON: {e}") from None
            kind = record.get("type") if isinstance(record, dict) else None
            if number == 1 and kind != "check":
                raise FindingsError(path, 1, "not the output of zad2vorne --check --format=jsonl")
            if kind == "station":
                out.stations.append((_raw(record, "file", path, number), _raw(record, "stnid", path, number)))
            if kind != "finding":
                continue
            finding, date = _finding(record, path, number)
            key = (_raw(record, "file", path, number), _raw(record, "stnid", path, number))
            out.by_key.setdefault(key, []).append(finding)
            out.by_id.setdefault(key[1], []).append(finding)
            if date is not None:
                pending.append((finding, date))
        if number == 0:
            raise FindingsError(path, 1, "an empty file, not the output of zad2vorne --check --format=jsonl")
    if pending:
        y, mo, d, h, mi, s = (np.array(c, np.int64) for c in zip(*(date for _, date in pending)))
        seconds = vorne.days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s
        for (finding, _), t in zip(pending, seconds.tolist()):
            finding.seconds = t
    return out


def _finding(record: dict, path: str, number: int) -> tuple[Finding, tuple | None]:
    """Check one finding object; return it and its date fields (None without a time)."""
    quantity, test, flag = record.get("quantity"), record.get("test"), record.get("flag")
    if quantity not in QUANTITIES:
        raise FindingsError(path, number, f"a finding of an unknown quantity {quantity!r}")
    if test not in TESTS:
        raise FindingsError(path, number, f"a finding of an unknown test {test!r}")
    if type(flag) is not int:
        raise FindingsError(path, number, f"a finding whose flag is not an integer: {flag!r}")
    value = record.get("value")
    if value is not None and (type(value) not in (int, float)):
        raise FindingsError(path, number, f"a finding whose value is not a number: {value!r}")
    time, date = record.get("time"), None
    if time is not None:
        match = _TIME.fullmatch(time) if isinstance(time, str) else None
        if match is None:
            raise FindingsError(path, number, f"a finding whose time is not YYYY-MM-DDTHH:MM:SSZ: {time!r}")
        date = tuple(int(g) for g in match.groups())
        if not (1 <= date[1] <= 12 and 1 <= date[2] <= 31):
            raise FindingsError(path, number, f"a finding whose time is no date: {time!r}")
    return Finding(quantity, test, flag, None, None if value is None else float(value)), date
