# SPDX-License-Identifier: Apache-2.0
"""Tests of writing a network directory: all or nothing, and the data file names that are free."""

import os
import shutil
import sys
import tempfile
import unittest
from unittest import mock

SOURCE = os.environ.get("ZAD2VORNE_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "import"))

from zadimport import network  # noqa: E402


def listing(directory: str) -> dict:
    files = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name)) as f:
            files[name] = f.read()
    return files


class Writing(unittest.TestCase):
    def setUp(self) -> None:
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.net = os.path.join(self.dir, "a", "net")
        self.files = {"A.txt": "a\n", "B.txt": "b\n", "ZAD_Stations_v1.txt": "2\nh\nA A.txt 1 2 none 0\n"}

    def failing_put(self, after: int):
        """network.put that refuses the write after `after` files, as a full disk would."""
        real = network.put
        calls = []

        def put(path, text, mask):
            calls.append(path)
            if len(calls) > after:
                raise OSError(28, "No space left on device", path)
            real(path, text, mask)
        return put

    def test_a_new_directory_appears_whole_or_not_at_all(self) -> None:
        for after in range(3):
            with self.subTest(after=after), mock.patch.object(network, "put", self.failing_put(after)):
                with self.assertRaises(OSError):
                    network.write(self.net, self.files)
                self.assertEqual(os.listdir(os.path.dirname(self.net)), [])
        network.write(self.net, self.files)
        self.assertEqual(listing(self.net), self.files)
        self.assertEqual(oct(os.stat(self.net).st_mode & 0o777), oct(0o777 & ~self.umask()))

    def test_an_existing_directory_is_left_as_it_was(self) -> None:
        os.makedirs(self.net)
        before = {"A.txt": "old a\n", "ZAD_Stations_v1.txt": "1\nh\nA A.txt 1 2 none 0\n", "mine": "kept\n"}
        for name, text in before.items():
            with open(os.path.join(self.net, name), "w") as f:
                f.write(text)
        for after in range(3):
            with self.subTest(after=after), mock.patch.object(network, "put", self.failing_put(after)):
                with self.assertRaises(OSError):
                    network.write(self.net, self.files)
                self.assertEqual(listing(self.net), before)  # no temporary file left either
        network.write(self.net, self.files)
        self.assertEqual(listing(self.net), dict(self.files, mine="kept\n"))
        self.assertEqual(oct(os.stat(os.path.join(self.net, "B.txt")).st_mode & 0o777), oct(0o666 & ~self.umask()))

    def test_a_file_in_the_place_of_the_directory(self) -> None:
        os.makedirs(os.path.dirname(self.net))
        with open(self.net, "w") as f:
            f.write("x")
        with self.assertRaises(OSError):
            network.write(self.net, self.files)

    @staticmethod
    def umask() -> int:
        mask = os.umask(0)
        os.umask(mask)
        return mask


class DataNames(unittest.TestCase):
    def setUp(self) -> None:
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        for name in ("M2.txt", "old.txt", "input.txt"):
            with open(os.path.join(self.dir, name), "w") as f:
                f.write("x")
        os.mkdir(os.path.join(self.dir, "D.txt"))

    def test_names(self) -> None:
        rows = [  # id, names taken by other stations, files that may be replaced, the name
            ("44013", set(), set(), "44013.txt"),
            ("M2", set(), set(), "M2_2.txt"),            # a file there that is no station's
            ("M2", set(), {"m2.txt"}, "M2.txt"),         # the replaced station's own file
            ("m2", {"m2.txt"}, set(), "m2_2.txt"),       # another station's, case aside
            ("D", set(), {"d.txt"}, "D_2.txt"),          # a directory is never replaced
            ("input", set(), {"input.txt"}, "input_2.txt"),  # nor a file read
            ("a b/c", set(), set(), "a_b_c.txt"),
            ("..x", set(), set(), "x.txt"),
            ("con", set(), set(), "_con.txt"),
            ("hs_ZAD_v1.VORNE", set(), set(), "hs_ZAD_v1.VORNE.txt"),
            ("ZAD_Stations_v1", set(), set(), "ZAD_Stations_v1_2.txt"),
            ("", set(), set(), "station.txt"),
        ]
        for stnid, taken, replaceable, name in rows:
            with self.subTest(stnid=stnid):
                self.assertEqual(network.data_name(stnid, set(taken), replaceable, self.dir,
                                                   [os.path.join(self.dir, "input.txt")]), name)


if __name__ == "__main__":
    unittest.main()
