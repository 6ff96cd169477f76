# SPDX-License-Identifier: Apache-2.0
"""The network manifest: a TOML file naming the stations of a network and their sources.

    [[station]]
    id = "BOSTON"          # required
    lon = -70.651          # optional where a source gives the position
    lat = 42.346
    datum = "MLLW"         # optional, "none" by default
    conv = 0.0             # optional, the user's datum offset
    [[station.source]]
    file = "44013.txt"     # required, relative to the manifest
    format = "ndbc"        # optional: ndbc, coops-json, coops-csv, erddap
    select = "M2"          # optional: the rows of this station in a file of several
    columns = { hs = "WVHT", time = "time" }   # optional column map
    units = { watlev = "ft" }                  # optional units of columns
    quantities = ["hs", "tm", "dir", "tp"]     # optional: take only these

Every key not named here is refused, so a misspelt one is never ignored.
"""

from __future__ import annotations

import os
import tomllib
from dataclasses import dataclass, field

from zadimport.archives import FORMATS, MAP_KEYS, QUANTITIES, Options


class ManifestError(Exception):
    """A manifest that cannot be used: `PROG: FILE: why`."""


@dataclass
class StationPlan:
    """A station to import: its id, what the user gives, and its sources in order."""
    stnid: str
    lon: str | None = None
    lat: str | None = None
    datum: str = "none"
    conv: str | None = None
    sources: list[tuple[str, Options]] = field(default_factory=list)


STATION_KEYS = {"id", "lon", "lat", "datum", "conv", "source"}
SOURCE_KEYS = {"file", "format", "select", "columns", "units", "quantities"}


def number_text(value) -> str:
    """A TOML number or string as the text of a number."""
    if isinstance(value, bool) or not isinstance(value, (int, float, str)):
        raise ValueError("is not a number")
    return repr(value) if isinstance(value, float) else str(value)


def read(path: str) -> list[StationPlan]:
    """The stations of a manifest; ManifestError saying what is wrong where."""
    try:
        with open(path, "rb") as f:
            document = tomllib.load(f)
    except OSError as e:
        raise ManifestError(f"{path}: {e.strerror}") from None
    except (tomllib.TOMLDecodeError, UnicodeDecodeError) as e:
        raise ManifestError(f"{path}: not TOML: {e}") from None
    unknown = set(document) - {"station"}
    if unknown:
        raise ManifestError(f"{path}: unknown key {', '.join(sorted(unknown))} (a manifest holds [[station]] tables)")
    stations = document.get("station")
    if not isinstance(stations, list) or not stations:
        raise ManifestError(f"{path}: no [[station]] table")
    base = os.path.dirname(path)
    plans = []
    for k, table in enumerate(stations, 1):
        where = f"{path}: station {k}"
        if not isinstance(table, dict):
            raise ManifestError(f"{where}: not a table")
        stnid = table.get("id")
        if not isinstance(stnid, str):
            raise ManifestError(f"{where}: no id (a string)")
        where = f"{path}: station {stnid}"
        unknown = set(table) - STATION_KEYS
        if unknown:
            raise ManifestError(f"{where}: unknown key {', '.join(sorted(unknown))}")
        plan = StationPlan(stnid)
        try:
            for key in ("lon", "lat", "conv"):
                if key in table:
                    setattr(plan, key, number_text(table[key]))
        except ValueError:
            raise ManifestError(f"{where}: {key} is not a number") from None
        if "datum" in table:
            if not isinstance(table["datum"], str):
                raise ManifestError(f"{where}: datum is not a string")
            plan.datum = table["datum"]
        sources = table.get("source")
        if not isinstance(sources, list) or not sources:
            raise ManifestError(f"{where}: no [[station.source]] table")
        for n, source in enumerate(sources, 1):
            plan.sources.append(read_source(source, f"{where}: source {n}", base))
        plans.append(plan)
    return plans


def read_source(source, where: str, base: str) -> tuple[str, Options]:
    """One [[station.source]] table: the file's path and the options of its reading."""
    if not isinstance(source, dict):
        raise ManifestError(f"{where}: not a table")
    unknown = set(source) - SOURCE_KEYS
    if unknown:
        raise ManifestError(f"{where}: unknown key {', '.join(sorted(unknown))}")
    name = source.get("file")
    if not isinstance(name, str) or not name:
        raise ManifestError(f"{where}: no file (a string)")
    options = Options()
    fmt = source.get("format")
    if fmt is not None:
        if fmt not in FORMATS:
            raise ManifestError(f"{where}: format '{fmt}' is not one of {', '.join(FORMATS)}")
        options.format = fmt
    select = source.get("select")
    if select is not None:
        if not isinstance(select, str):
            raise ManifestError(f"{where}: select is not a string")
        options.select = select
        options.select_given = True
    for key, allowed in (("columns", MAP_KEYS), ("units", QUANTITIES)):
        table = source.get(key, {})
        if not isinstance(table, dict) or not all(isinstance(v, str) for v in table.values()):
            raise ManifestError(f"{where}: {key} is not a table of strings")
        bad = set(table) - set(allowed)
        if bad:
            raise ManifestError(f"{where}: {key} names {', '.join(sorted(bad))}; it takes {', '.join(allowed)}")
        setattr(options, key, dict(table))
    if "quantities" in source:
        wanted = source["quantities"]
        if not isinstance(wanted, list) or not wanted or not all(q in QUANTITIES for q in wanted):
            raise ManifestError(f"{where}: quantities is not a list of {', '.join(QUANTITIES)}")
        options.quantities = tuple(wanted)
    return os.path.join(base, name), options
