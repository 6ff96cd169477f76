# SPDX-License-Identifier: Apache-2.0
"""The figure of zad2vorne-plot: one station's five series over one time axis, with the marks of
values not drawn, of findings, of gaps and of records out of order.

One figure is made once a process and updated for each station it draws, as building a figure
costs more than drawing one.
"""

from __future__ import annotations

import numpy as np
from matplotlib.collections import LineCollection
from matplotlib.dates import AutoDateLocator, ConciseDateFormatter, num2date
from matplotlib.figure import Figure
from matplotlib.lines import Line2D
from matplotlib.ticker import AutoLocator, FixedLocator, MaxNLocator, NullLocator

import vorne
import vorne_findings

PANELS = (("hs", "wave height (m)"), ("tm", "mean period (s)"), ("tp", "peak period (s)"),
          ("dir", "direction (°)"), ("watlev", "water level (m)"))
# Marks at a panel's edge (y across the panel from 0 to 1) for values that are not drawn.
MARKS = (("missing", 0.04, dict(marker="|", color="tab:red", linestyle="none", markersize=9)),
         ("asterisks", 0.96, dict(marker="*", color="tab:purple", linestyle="none", markersize=7)),
         ("NaN or infinite", 0.88, dict(marker="x", color="tab:brown", linestyle="none", markersize=6)))
FLAGS = ((vorne_findings.SUSPECT, "SUSPECT", "tab:orange"), (vorne_findings.FAIL, "FAIL", "tab:red"))
FINDING_STYLE = dict(marker="o", linestyle="none", markersize=7, fillstyle="none", markeredgewidth=1.2)
TIME_LINES = (("gap", dict(color="tab:gray", linestyle="--", linewidth=0.9)),
              ("out of order", dict(color="tab:olive", linestyle=":", linewidth=1.2)))
# The figure: 10 x 8.5 inches; its layout fixed once, as laying it out again for every station
# would cost more than drawing it.
SIZE = (10, 8.5)
LAYOUT = dict(left=0.085, right=0.985, top=0.895, bottom=0.1, hspace=0.36)
SECONDS_A_DAY = 86400


def counted(n: int, one: str, many: str | None = None) -> str:
    """'1 record', '2 records'."""
    return f"{n} {one if n == 1 else many or one + 's'}"


def text_of(seconds: int, minutes: bool = True) -> str:
    """A time as 'YYYY-MM-DD HH:MM' (UTC), any year."""
    return str(np.datetime64(seconds, "s"))[: -3 if minutes else -9].replace("T", " ")


class DateLocator(AutoDateLocator):
    """Date ticks that stay inside the years matplotlib can show (1 to 9999)."""

    def __call__(self):
        return self.tick_values(*self.axis.get_view_interval())

    def tick_values(self, vmin, vmax):
        lo = max(vmin, vorne.FIRST_SHOWN / SECONDS_A_DAY)
        hi = min(vmax, vorne.LAST_SHOWN / SECONDS_A_DAY)
        try:
            dmin, dmax = num2date(lo), num2date(hi)
            ticks = np.asarray(self.get_locator(dmin, dmax).tick_values(dmin, dmax))
        except (ValueError, OverflowError):  # the yearly ticks of a span near year 1 or 9999
            ticks = MaxNLocator(6).tick_values(lo, hi)
        return ticks[(ticks >= lo) & (ticks <= hi)]


class CornerFormatter(ConciseDateFormatter):
    """Concise date labels, with a text of our own in the axis' corner."""

    corner = ""

    def get_offset(self) -> str:
        return self.corner


def thinned(x: np.ndarray, y: np.ndarray, columns: int) -> tuple[np.ndarray, np.ndarray]:
    """Keep of a line's points, x in order, those that show in a picture `columns` pixels wide:
    in each pixel column and piece of the line (NaN breaks it) its first, last, lowest and
    highest point. The line drawn looks the same; 100,000 points draw in a fraction of the time."""
    n = x.size
    if n <= 4 * columns or not x[-1] > x[0]:
        return x, y
    column = ((x - x[0]) * (columns / (x[-1] - x[0]))).astype(np.int64)
    nan = np.isnan(y)
    first = np.ones(n, bool)
    first[1:] = (column[1:] != column[:-1]) | nan[1:] | nan[:-1]
    starts = np.flatnonzero(first)
    ends = np.append(starts[1:], n) - 1
    group = np.cumsum(first) - 1
    order = np.lexsort((np.where(nan, 0.0, y), group))  # by group, then value: a group's run
    keep = np.zeros(n, bool)                            # starts with its lowest, ends with its highest
    keep[starts] = keep[ends] = keep[order[starts]] = keep[order[ends]] = True
    return x[keep], y[keep]


def distinct_pixels(x: np.ndarray, y: np.ndarray, columns: int, rows: int, limits) -> np.ndarray:
    """Which points (x in order) fall on a pixel no point before them fell on."""
    if x.size <= 4 * columns or not x[-1] > x[0]:
        return np.ones(x.size, bool)
    lo, hi = limits
    column = ((x - x[0]) * (columns / (x[-1] - x[0]))).astype(np.int64)
    row = np.clip((y - lo) * (rows / (hi - lo or 1)), -1, rows + 1).astype(np.int64)
    keep = np.zeros(x.size, bool)
    keep[np.unique(column * (rows + 3) + row + 1, return_index=True)[1]] = True
    return keep


class Panel:
    """One quantity's panel and its artists, made once and updated for each station."""

    def __init__(self, ax, quantity: str, label: str) -> None:
        self.ax, self.quantity = ax, quantity
        edge = ax.get_xaxis_transform()  # x in dates, y from 0 to 1 across the panel
        if quantity == "dir":
            (self.line,) = ax.plot([], [], ".", markersize=2, color="tab:blue")
        else:
            (self.line,) = ax.plot([], [], linewidth=0.8, color="tab:blue")
        # A value with no neighbour on its line: a dot that can be seen.
        (self.lone,) = ax.plot([], [], "o", markersize=3.5, color="tab:blue")
        self.marks = [ax.plot([], [], transform=edge, **style)[0] for _, _, style in MARKS]
        self.flags = [ax.plot([], [], color=colour, **FINDING_STYLE)[0] for _, _, colour in FLAGS]
        self.flags_edge = [ax.plot([], [], color=colour, transform=edge, **FINDING_STYLE)[0]
                           for _, _, colour in FLAGS]
        self.time_lines = [LineCollection([], transform=edge, **style) for _, style in TIME_LINES]
        for lines in self.time_lines:
            ax.add_collection(lines, autolim=False)
        ax.set_ylabel(label)
        ax.grid(True, linewidth=0.3)
        ax.set_title(" ", loc="right", fontsize="small", pad=2)

    def draw(self, x, v, shown, breaks, columns, finding_marks, time_marks) -> set[str]:
        """Draw the shown records' values; return the names of the marks used."""
        # x: days of the shown records, in time order; v: their values; breaks: where the line breaks
        ax = self.ax
        missing = vorne.missing(v)
        stars = shown["stars"]
        bad = ~np.isfinite(v) & ~stars  # NaN or an infinity, written as a word
        good = ~missing & ~stars & ~bad
        y = np.where(good, v, np.nan)
        if self.quantity == "dir":
            lx, ly = x[good], y[good]
            within = ly.size and (ly >= 0).all() and (ly <= 360).all()
            limits = (-10, 370) if within or not ly.size else (ly.min(), ly.max())
            keep = distinct_pixels(lx, ly, columns, 140, limits)
            self.line.set_data(lx[keep], ly[keep])
            few = ly.size <= 200  # then each one a dot that can be seen
            self.line.set_marker("o" if few else ".")
            self.line.set_markersize(3.5 if few else 2)
        else:
            lx = np.insert(x, breaks, x[breaks - 1]) if breaks.size else x
            ly = np.insert(y, breaks, np.nan) if breaks.size else y
            # A piece of the line shorter than a pixel (a value alone, or a few close together far
            # from the others) would not show: it gets a dot.
            finite = np.concatenate(([False], np.isfinite(ly), [False]))
            edges = np.flatnonzero(finite[1:] != finite[:-1])
            begin, stop = edges[::2], edges[1::2] - 1
            pixel = (x[-1] - x[0]) / columns if x.size else 0.0
            lone = begin[lx[stop] - lx[begin] <= pixel]
            self.lone.set_data(lx[lone], ly[lone])
            self.line.set_data(*thinned(lx, ly, columns))
        used = set()
        for artist, mask, (name, height, _) in zip(self.marks, (missing, stars, bad), MARKS):
            at = x[mask]
            if at.size:
                at = at[distinct_pixels(at, np.zeros(at.size), columns, 1, (0, 1))]
                used.add(name)
            artist.set_data(at, np.full(at.size, height))
        counts = [counted(int(good.sum()), "value"), f"{int(missing.sum())} missing"]
        if stars.any():
            counts.append(counted(int(stars.sum()), "field of asterisks", "fields of asterisks"))
        if bad.any():
            counts.append(f"{int(bad.sum())} NaN or infinite")
        if shown["undated"]:
            counts.append(f"{shown['undated']} without a date")
        for (flag, name, _), artist, edge in zip(FLAGS, self.flags, self.flags_edge):
            placed, at_edge, count = finding_marks.get(flag, ((), (), 0))
            artist.set_data(*(np.array(c, float) for c in zip(*placed)) if placed else ([], []))
            edge.set_data(np.array(at_edge, float), np.full(len(at_edge), 0.96))
            if count:
                counts.append(f"{count} {name}")
                used.add(name)
        for lines, (name, _), at in zip(self.time_lines, TIME_LINES, time_marks):
            lines.set_segments([[(t, 0), (t, 1)] for t in at])
            if len(at):
                used.add(name)
        ax.set_title(", ".join(counts), loc="right", fontsize="small", pad=2)
        self.scale(y[good] if self.quantity != "dir" else ly, finding_marks)
        return used

    def scale(self, values: np.ndarray, finding_marks) -> None:
        """Fit the value axis to the values drawn."""
        ax = self.ax
        extra = [v for flag in finding_marks.values() for _, v in flag[0]]
        values = np.concatenate([values, np.array(extra, float)]) if extra else values
        if not values.size:
            ax.yaxis.set_major_locator(NullLocator())
            ax.set_ylim(0, 1)
            return
        lo, hi = float(values.min()), float(values.max())
        if self.quantity == "dir" and lo >= 0 and hi <= 360:
            ax.yaxis.set_major_locator(FixedLocator([0, 90, 180, 270, 360]))
            ax.set_ylim(-10, 370)
            return
        ax.yaxis.set_major_locator(AutoLocator())
        pad = (hi - lo) * 0.05 if hi > lo else max(abs(lo) * 0.05, 0.5)
        ax.set_ylim(lo - pad, hi + pad)


class StationFigure:
    """The figure of one station, built once per process and redrawn for each station by
    updating its artists: a title with the id and position, one panel per quantity."""

    def __init__(self) -> None:
        self.fig = Figure(figsize=SIZE)
        self.fig.subplots_adjust(**LAYOUT)
        axes = self.fig.subplots(len(PANELS), 1, sharex=True)
        self.panels = [Panel(ax, q, label) for ax, (q, label) in zip(axes, PANELS)]
        self.title = self.fig.suptitle(" ", fontsize="medium")
        self.locator = DateLocator()
        self.formatter = CornerFormatter(self.locator)
        axes[-1].xaxis.set_major_locator(self.locator)
        axes[-1].xaxis.set_major_formatter(self.formatter)
        self.axes = axes
        self.legend = None
        # Pixel columns of a panel at 100 dots an inch; more would draw the same line.
        self.columns = int(SIZE[0] * 100 * (LAYOUT["right"] - LAYOUT["left"]))

    def draw(self, station: dict[str, vorne.Station], findings, start: int | None, end: int | None) -> None:
        """Draw one station's five series, and its findings where given."""
        first = station["hs"]
        seconds, exists = vorne.timeline(first.time, first.date_stars)
        steps = vorne.time_steps(seconds, exists)
        drawable = exists & (seconds >= vorne.FIRST_SHOWN) & (seconds <= vorne.LAST_SHOWN)
        window = drawable.copy()
        if start is not None:
            window &= seconds >= start
        if end is not None:
            window &= seconds <= end
        placed = np.flatnonzero(window)
        placed = placed[np.argsort(seconds[placed], kind="stable")]  # drawn in time order
        t = seconds[placed]
        x = t / SECONDS_A_DAY
        usual = (steps.usual or vorne.LONGEST_USUAL_STEP) * 3600
        breaks = np.flatnonzero(np.diff(t) > usual) + 1
        n = len(first.value)
        undated = int(n - drawable.sum())
        gaps = int(window[steps.gaps].sum())
        order = int(window[steps.order].sum())
        span = "no dated records" if not t.size else f"{text_of(int(t.min()))} UTC" if t.min() == t.max() \
            else f"{text_of(int(t.min()))} to {text_of(int(t.max()))} UTC"
        if start is not None or end is not None:
            span = (f"{t.size} from {text_of(start) if start is not None else 'the first'} to "
                    f"{text_of(end) if end is not None else 'the last'} UTC")
        parts = [counted(n, "record"), span,
                 f"usual step {steps.usual} h" if steps.usual else "no usual step",
                 counted(gaps, "time gap"), f"{order} out of order"]
        title = f"{first.stnid}   lat {first.lat:.4f}   lon {first.lon:.4f}\n" + ", ".join(parts)
        marks, time_marks, unplaced = self.findings(findings, station, t, start, end)
        if findings is not None:
            flags = [sum(1 for f in findings if f.flag == flag) for flag, _, _ in FLAGS]
            title += (f"\n{counted(len(findings), 'finding')}: {flags[1]} FAIL, {flags[0]} SUSPECT"
                      + (f", {unplaced} not in the picture" if unplaced else ""))
        self.title.set_text(title)
        shown = {"undated": undated}
        used = set()
        for panel in self.panels:
            s = station[panel.quantity]
            shown["stars"] = s.stars[placed]  # of the value: a record with a date drawn has none there
            used |= panel.draw(x, s.value[placed], shown, breaks, self.columns,
                               marks.get(panel.quantity, {}), time_marks)
        self.time_axis(x, t, first, placed)
        self.key(used)

    def findings(self, findings, station, t, start, end):
        """Sort the findings into marks: per quantity and flag ((x, value) pairs, x at the panel's
        edge, count), the times of the gap and order lines, and how many cannot be placed."""
        marks: dict[str, dict] = {}
        lines: tuple[list, list] = ([], [])
        unplaced = 0
        lo = max(vorne.FIRST_SHOWN, start if start is not None else vorne.FIRST_SHOWN)
        hi = min(vorne.LAST_SHOWN, end if end is not None else vorne.LAST_SHOWN)
        for f in findings or ():
            if f.seconds is None or not lo <= f.seconds <= hi:
                unplaced += 1
                continue
            day = f.seconds / SECONDS_A_DAY
            if f.quantity == "time":
                if f.test in ("gap", "order"):
                    lines[f.test == "order"].append(day)
                else:
                    unplaced += 1
                continue
            placed, edge, count = marks.setdefault(f.quantity, {}).setdefault(f.flag, ([], [], 0))
            if f.value is not None and np.isfinite(f.value) and f.value != vorne.MISSING:
                placed.append((day, f.value))
            else:
                edge.append(day)
            marks[f.quantity][f.flag] = (placed, edge, count + 1)
        return marks, lines, unplaced

    def time_axis(self, x: np.ndarray, t: np.ndarray, first: vorne.Station, placed: np.ndarray) -> None:
        """Fit the time axis to the records drawn; a single time gets one day."""
        lo_limit, hi_limit = vorne.FIRST_SHOWN / SECONDS_A_DAY, vorne.LAST_SHOWN / SECONDS_A_DAY
        if not x.size:
            lo, hi = 14623.0, 14624.0  # an empty axis: any day
        elif x[-1] > x[0]:
            pad = (x[-1] - x[0]) * 0.02
            lo, hi = x[0] - pad, x[-1] + pad
        else:
            lo, hi = x[0] - 0.5, x[0] + 0.5
        if hi - lo >= hi_limit - lo_limit:
            lo, hi = lo_limit, hi_limit
        elif lo < lo_limit:
            lo, hi = lo_limit, lo_limit + (hi - lo)
        elif hi > hi_limit:
            lo, hi = hi_limit - (hi - lo), hi_limit
        self.axes[-1].set_xlim(lo, hi)
        # The corner: the first record's date, in file order, and the time zone.
        corner = f"first record {text_of(int(t[np.argmin(placed)]))} UTC" if placed.size else "UTC"
        self.formatter.corner = corner

    def key(self, used: set[str]) -> None:
        """A legend of the marks used, below the time axis, clear of the panels' counts."""
        if self.legend is not None:
            self.legend.remove()
            self.legend = None
        handles = [Line2D([], [], label=name, **style) for name, _, style in MARKS if name in used]
        handles += [Line2D([], [], label=name, color=colour, **FINDING_STYLE)
                    for _, name, colour in FLAGS if name in used]
        handles += [Line2D([], [], label=name, **style) for name, style in TIME_LINES if name in used]
        if handles:
            self.legend = self.fig.legend(handles=handles, loc="lower left", ncols=len(handles),
                                          bbox_to_anchor=(0.0, 0.0), fontsize="small", frameon=False)

    def save(self, path: str, kind: str, dpi: int) -> None:
        """Write the figure."""
        self.fig.savefig(path, format=kind, dpi=dpi)

