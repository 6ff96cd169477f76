# SPDX-License-Identifier: Apache-2.0
"""Writing a network directory so that it is never left half written.

A directory that does not exist yet is made beside its place under a temporary name, filled and
renamed into place. In a directory that exists, each new file is written under a temporary name
in it and renamed over its own name once all are written, the station list last; on a failure the
temporary files are removed and the directory is as it was.
"""

from __future__ import annotations

import os
import re
import tempfile

from zadimport import station_list

SERIES = ("hs_ZAD_v1.VORNE", "dir_ZAD_v1.VORNE", "tm_ZAD_v1.VORNE", "tp_ZAD_v1.VORNE",
          "watlev_ZAD_v1.VORNE")
RESERVED = {n.lower() for n in SERIES + (station_list.NAME,)}
DEVICES = re.compile(r"(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$", re.IGNORECASE)


def data_name(stnid: str, taken: set[str], replaceable: set[str], directory: str,
              inputs: list[str]) -> str:
    """A data file name for a station: its id made safe, with _2, _3, ... when the name is taken
    (case aside), holds a file that is not one to replace, or is one of the files read."""
    base = re.sub(r"[^A-Za-z0-9._-]", "_", stnid).lstrip(".")[:100] or "station"
    if DEVICES.match(base):
        base = "_" + base
    k = 1
    while True:
        name = f"{base}.txt" if k == 1 else f"{base}_{k}.txt"
        k += 1
        if name.lower() in taken or name.lower() in RESERVED:
            continue
        path = os.path.join(directory, name)
        if os.path.lexists(path):
            if name.lower() not in replaceable or not os.path.isfile(path):
                continue
            if any(same_file(path, i) for i in inputs):
                continue
        taken.add(name.lower())
        return name


def same_file(a: str, b: str) -> bool:
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def write(directory: str, files: dict[str, str]) -> None:
    """Writes `files` (name: text; the station list among them) into `directory`; OSError
    when it cannot, the directory then as it was."""
    if os.path.isdir(directory):
        write_into(directory, files)
        return
    if os.path.lexists(directory):
        raise OSError(20, "Not a directory", directory)
    parent = os.path.dirname(os.path.abspath(directory))
    os.makedirs(parent, exist_ok=True)
    staging = tempfile.mkdtemp(prefix="." + os.path.basename(os.path.abspath(directory)) + ".", dir=parent)
    try:
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(staging, 0o777 & ~mask)
        for name, text in files.items():
            put(os.path.join(staging, name), text, mask)
        os.rename(staging, directory)
    except BaseException:
        remove_tree(staging)
        raise


def write_into(directory: str, files: dict[str, str]) -> None:
    """New files under temporary names in `directory`, then renamed, the station list last."""
    mask = os.umask(0)
    os.umask(mask)
    temporary: list[tuple[str, str]] = []
    try:
        for name, text in sorted(files.items(), key=lambda item: item[0] == station_list.NAME):
            fd, path = tempfile.mkstemp(prefix=".zad2vorne-import.", suffix=".tmp", dir=directory)
            os.close(fd)
            temporary.append((path, name))
            put(path, text, mask)
        for k, (path, name) in enumerate(temporary):
            os.replace(path, os.path.join(directory, name))
            temporary[k] = ("", name)
    finally:
        for path, _ in temporary:
            if path:
                try:
                    os.unlink(path)
                except OSError:
                    pass


def put(path: str, text: str, mask: int) -> None:
    """Writes a file whole and to the disk."""
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.chmod(path, 0o666 & ~mask)


def remove_tree(path: str) -> None:
    for name in os.listdir(path):
        os.unlink(os.path.join(path, name))
    os.rmdir(path)
