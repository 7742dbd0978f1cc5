"""Directives and the scan: how `local dload` directives are found in the
auto file and reach the image, the grab start address's forms, the largest
end, and addresses outside the image."""

import random
import unittest

from harness import (Case, DATA, PROG, Outcome, TYPICAL_FILES, TYPICAL_LINES,
                     grabbing, settings)


class Scan(Case):
    def test_typical_run(self):
        self.run_case(TYPICAL_FILES, ["auto.txt", "out.bin"], Outcome(
            stdout=TYPICAL_LINES + grabbing(0x90000, 0x98000), output=DATA))

    def test_grab_start_forms(self):
        whole = (bytes(0x10000) + PROG + bytes(0x60000) + DATA)
        for start, offset in (("80097abc", 0x97abc), ("80097ABC", 0x97abc),
                              ("C0090000", 0x90000), ("00090000", 0x90000),
                              ("40090000", 0x90000),
                              ("1234580090010", 0x90010),
                              ("", 0), ("0", 0), ("98000", 0x98000)):
            with self.subTest(start=start):
                self.run_case(TYPICAL_FILES, ["auto.txt", "out.bin", start], Outcome(
                    stdout=TYPICAL_LINES + grabbing(offset, 0x98000),
                    output=whole[offset:]))

    def test_auto_text_forms(self):
        """Directive forms as they reach the loaded image."""
        a, b = b"A" * 16, b"B" * 8
        cases = [
            (b"local dload a.bin 80000000\nlocal dload b.bin 80000004\n",
             b"Processing: a.bin   Address: 0x80000000 Len:0x10\n"
             b"Processing: b.bin   Address: 0x80000004 Len:0x8\n",
             a[:4] + b + a[12:]),
            (b"LOCAL DLOAD a.bin 0x80000000 Local Dload b.bin 00000004",
             b"Processing: a.bin   Address: 0x80000000 Len:0x10\n"
             b"Processing: b.bin   Address: 0x00000004 Len:0x8\n",
             a[:4] + b + a[12:]),
            (b"x local  dload b.bin 0\r\nlocal\tdload b.bin 0\r\n"
             b"local dload a.bin  \r\n",
             b"Processing: a.bin   Address: 0x00000000 Len:0x10\n", a),
        ]
        for auto, lines, image in cases:
            with self.subTest(auto=auto):
                files = {"auto.txt": auto, "a.bin": a, "b.bin": b}
                self.run_case(files, ["auto.txt", "out.bin", "0"], Outcome(
                    stdout=lines + grabbing(0, len(image)), output=image))

    def test_directives_across_the_auto_file_windows(self):
        # A long auto file is taken a window at a time; a keyword, a name or
        # an address that runs over where one window ends is found whole.
        directive = b"local dload data.bin 80090000\n"
        mib = 1024 * 1024
        for start in (2 * mib - 6, 2 * mib - 16, 2 * mib - 25, 4 * mib - 4096 - 3,
                      4 * mib - 3, 2 * mib - 1, 2 * mib):
            with self.subTest(start=start):
                self.run_case({"data.bin": DATA,
                               "auto.txt": b"x" * start + directive},
                              ["auto.txt", "out.bin"], Outcome(
                    stdout=b"Processing: data.bin   Address: 0x80090000 "
                           b"Len:0x8000\n" + grabbing(0x90000, 0x98000),
                    output=DATA))

    def test_empty_data_file_raises_largest_end(self):
        files = {"auto.txt": b"local dload data.bin 80090000\n"
                             b"local dload empty 800a0000\n",
                 "data.bin": DATA, "empty": b""}
        self.run_case(files, ["auto.txt", "out.bin"], Outcome(
            stdout=b"Processing: data.bin   Address: 0x80090000 Len:0x8000\n"
                   b"Processing: empty   Address: 0x800a0000 Len:0x0\n" +
                   grabbing(0x90000, 0xa0000),
            output=DATA + bytes(0x8000)))

    def test_load_that_ends_at_the_top_of_ram(self):
        top = b"T" * 0x10000
        self.run_case({"auto.txt": b"local dload top.bin 801f0000\n",
                       "top.bin": top}, ["auto.txt", "out.bin", "801F0000"], Outcome(
            stdout=b"Processing: top.bin   Address: 0x801f0000 Len:0x10000\n" +
                   grabbing(0x1f0000, 0x200000),
            output=top))

    def test_grab_start_at_largest_end_writes_empty_file(self):
        self.run_case(TYPICAL_FILES, ["auto.txt", "out.bin", "80098000"], Outcome(
            stdout=TYPICAL_LINES + grabbing(0x98000, 0x98000), output=b""))

    def test_grab_start_beyond_largest_end(self):
        message = b"Grab start address is beyond the largest referenced address!\n"
        cases = [(TYPICAL_FILES, ["auto.txt", "out.bin", "80098001"],
                  TYPICAL_LINES + grabbing(0x98001, 0x98000)),
                 (TYPICAL_FILES, ["auto.txt", "out.bin", "bfffffff"],
                  TYPICAL_LINES + grabbing(0x3fffffff, 0x98000)),
                 ({"auto.txt": b"no directives here\n"}, ["auto.txt", "out.bin"],
                  grabbing(0x90000, 0))]
        for files, args, stdout in cases:
            with self.subTest(args=args):
                self.run_case(files, args, Outcome(
                    stdout=stdout, stderr=message, status=1, output=b""))

    def test_addresses_outside_the_image(self):
        for bit in range(21, 30):
            address = 0x80000000 | (1 << bit)
            with self.subTest(bit=bit):
                self.run_case({"auto.txt": b"local dload data.bin %08x\n" % address,
                               "data.bin": DATA}, ["auto.txt", "out.bin"], Outcome(
                    stdout=b"Processing: data.bin   Address: 0x%08x "
                           b"Len:0x8000\n-->data.bin<--\n" % address,
                    stderr=b"Error! Data file doesn't fit in RAM!\n",
                    status=1, output=b""))

    def test_auto_file_of_random_bytes(self):
        noise = random.Random(7).randbytes(256 * 1024)
        self.assertNotIn(b"local dload ", noise.lower())
        self.run_case({"auto.txt": noise}, ["auto.txt", "out.bin", "0"],
                      Outcome(stdout=grabbing(0, 0), output=b""))

    def test_name_cut_at_a_nul_byte(self):
        self.run_case({"auto.txt": b"local dload data.bin\0junk 80090000\n",
                       "data.bin": DATA}, ["auto.txt", "out.bin"], Outcome(
            stdout=b"Processing: data.bin   Address: 0x80090000 Len:0x8000\n" +
                   grabbing(0x90000, 0x98000),
            output=DATA))


@unittest.skipIf(settings.wrapped, "a million runs are too slow under a wrapper")
class AMillionDirectives(Case):
    part = "a_million_directives"

    def test_a_million_directives(self):
        count = 1000000
        self.run_case({"auto.txt": b"local dload e 0\n" * count, "e": b""},
                      ["auto.txt", "out.bin", "0"], Outcome(
            stdout=b"Processing: e   Address: 0x00000000 Len:0x0\n" * count +
                   grabbing(0, 0),
            output=b""))
