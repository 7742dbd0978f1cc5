"""The CRC-32 (--crc32, --crc32-at): the line after the Grabbing line and
the summary, over exactly the output file's bytes, as Python's zlib
computes it; the stamp of the CRC of the rest of the section, at the
section's start, in a gap and after the loads, with and without --fill;
the map's keys; and the stamp's refusals."""

import dataclasses
import zlib

from harness import (Case, Outcome, PROG, example_files, grabbing, option_refused,
                     reference, usage)
# The summary's layout: prog.bin below the section; a.bin and b.bin
# overlapping by 4 bytes; a gap from 9000c to 90020 with an empty file at
# 90010; c.bin at the end.
from summary import A, B, C, END, FILES, LINES

# The bytes that the loads wrote, by RAM offset.
WRITTEN = set(range(0x10000, 0x30000)) | set(range(0x90000, 0x9000C)) | \
    set(range(0x90020, END))


def image(start, fill=None, end=END):
    """The RAM from `start` to `end` after the loads, the bytes no load
    wrote `fill` when it is given."""
    ram = bytearray(end)
    if fill is not None:
        for offset in range(start, end):
            if offset not in WRITTEN:
                ram[offset] = fill
    ram[0x10000:0x30000] = PROG
    ram[0x90000:0x90008] = A
    ram[0x90004:0x9000C] = B
    ram[0x90020:END] = C
    return bytes(ram[start:])


def stamped(section, start, at):
    """`section`, from RAM offset `start`, with the CRC of its other bytes
    in the four at `at`, little-endian; and that CRC."""
    place = at - start
    crc = zlib.crc32(section[:place] + section[place + 4:])
    return section[:place] + crc.to_bytes(4, "little") + section[place + 4:], crc


def crc_line(crc, count, start, end, at=None):
    return (b"CRC-32: 0x%08x over 0x%x bytes from %08x to %08x" %
            (crc, count, start, end) +
            (b", stored at %08x" % at if at is not None else b"") + b"\n")


@dataclasses.dataclass(frozen=True)
class CrcCase:
    """A run of the layout with `options`, from the grab start `start`."""
    what: str
    options: list
    start: int
    fill: int = None


class Crc(Case):
    def test_the_crc_of_the_output_file(self):
        cases = [
            CrcCase("the default section", [], 0x90000),
            CrcCase("a section from before every load", [], 0),
            CrcCase("a section inside a load", [], 0x90006),
            CrcCase("the fill", ["--fill", "ee"], 0x90000, 0xEE),
            CrcCase("an empty section", [], END),
        ]
        for case in cases:
            with self.subTest(case.what):
                output = image(case.start, case.fill)
                self.run_case(FILES, case.options + [
                    "--crc32", "auto.txt", "out.bin", "%x" % case.start], Outcome(
                    stdout=LINES + grabbing(case.start, END) +
                    crc_line(zlib.crc32(output), len(output), case.start, END),
                    output=output))

    def test_an_empty_section_has_the_crc_0(self):
        self.run_case(FILES, ["--crc32", "auto.txt", "out.bin", "80090024"],
                      Outcome(stdout=LINES + grabbing(END, END) +
                              b"CRC-32: 0x00000000 over 0x0 bytes from "
                              b"00090024 to 00090024\n", output=b""))

    def test_the_stamp_at_the_start_in_a_gap_and_after_the_loads(self):
        cases = [
            # A section that starts in the gap before a.bin.
            ("the section's start", 0x8FFF0, 0x8FFF0),
            ("a gap", 0x90000, 0x9000C),
            ("over an empty file", 0x90000, 0x9000E),
            ("right before a load", 0x90000, 0x9001C),
            ("after the loads", 0x90000, END),
        ]
        for what, start, at in cases:
            for fill in (None, 0xA5):
                with self.subTest(what, fill=fill):
                    end = max(END, at + 4)
                    output, crc = stamped(image(start, fill, end), start, at)
                    options = ["--fill", "%02x" % fill] if fill is not None else []
                    self.run_case(FILES, options + [
                        "--crc32-at", "%08x" % (0x80000000 | at), "auto.txt",
                        "out.bin", "%x" % start], Outcome(
                        stdout=LINES + grabbing(start, end) +
                        crc_line(crc, end - start - 4, start, end, at),
                        output=output))

    def test_the_lines_after_the_summary_and_the_maps_keys(self):
        end = END + 4
        output, crc = stamped(image(0x90000, end=end), 0x90000, END)
        the_map = (b'{\n  "map_version": 1,\n'
                   b'  "auto_file": "auto.txt",\n  "save_file": "out.bin",\n'
                   b'  "grab_start": 589824,\n  "largest_end": 589860,\n'
                   b'  "fill": 0,\n  "ram_used": 131088,\n'
                   b'  "crc32": %d,\n  "crc32_at": 589860,\n  "loads": [\n'
                   b'    {"name": "prog.bin", "address": 2147549184, "start": 65536, "end": 196608},\n'
                   b'    {"name": "a.bin", "address": 2148073472, "start": 589824, "end": 589832},\n'
                   b'    {"name": "b.bin", "address": 3221815300, "start": 589828, "end": 589836},\n'
                   b'    {"name": "e.bin", "address": 2148073488, "start": 589840, "end": 589840},\n'
                   b'    {"name": "c.bin", "address": 2148073504, "start": 589856, "end": 589860}\n'
                   b'  ],\n  "section": [\n'
                   b'    {"start": 589824, "end": 589828, "load": 1},\n'
                   b'    {"start": 589828, "end": 589836, "load": 2},\n'
                   b'    {"start": 589836, "end": 589856, "load": null},\n'
                   b'    {"start": 589856, "end": 589860, "load": 4},\n'
                   b'    {"start": 589860, "end": 589864, "load": null}\n'
                   b'  ]\n}\n') % crc
        # The section grows by the stamp; the largest end stays the loads'.
        self.run_case(FILES, ["--summary", "--map", "m.json", "--crc32-at",
                              "90024", "auto.txt", "out.bin"], Outcome(
            stdout=LINES + grabbing(0x90000, end) +
            b"RAM used: 0x20010 of 0x200000 bytes (6.25%), largest end 00090024\n"
            b"Section: 0x28 bytes from 00090000 to 00090028, 0x10 loaded, "
            b"0x18 never loaded\n" + crc_line(crc, 0x24, 0x90000, end, END),
            output=output, others={"m.json": the_map}))
        plain = image(0x90000)
        self.run_case(FILES, ["--crc32", "--map", "m.json", "auto.txt", "out.bin"],
                      Outcome(stdout=LINES + grabbing(0x90000, END) +
                              crc_line(zlib.crc32(plain), 0x24, 0x90000, END),
                              output=plain, others={"m.json": the_map.replace(
                                  b'  "crc32_at": 589860,\n', b"").replace(
                                  b'    {"start": 589860, "end": 589864, "load": null}\n', b"").replace(
                                  b'"load": 4},\n', b'"load": 4}\n').replace(
                                  b'%d' % crc, b'%d' % zlib.crc32(plain))}))

    def test_the_stamps_refusals(self):
        # Status 1, the output file empty, no Grabbing line, the side files
        # as they were.
        outside = b"Error! The CRC's place is outside the section!\n"

        def holds(at, name):
            return (b"CRC: %08x to %08x holds data of %s\n" % (at, at + 4, name) +
                    b"Error! The CRC's place holds loaded data!\n")

        top = {"auto.txt": b"local dload top.bin 801FFFF0\n", "top.bin": b"T" * 14}
        cases = [
            ("below the grab start", FILES, "8008FFFF", [], outside, LINES),
            ("past the largest end", FILES, "80090025", [], outside, LINES),
            ("across the largest end", FILES, "80090022", [], outside, LINES),
            ("past the top of the RAM", top, "801FFFFE", ["1FFFF0"], outside,
             b"Processing: top.bin   Address: 0x801ffff0 Len:0xe\n"),
            ("a load's bytes at the section's start", FILES, "90000", [], holds(0x90000, b"a.bin"),
             LINES),
            ("two loads' bytes: the later named", FILES, "80090006", [],
             holds(0x90006, b"b.bin"), LINES),
            ("the last bytes of the loads", FILES, "80090020", [],
             holds(0x90020, b"c.bin"), LINES),
            ("a byte below the grab start, of a load", FILES, "8000FFFE", ["8000FFFE"],
             holds(0xFFFE, b"prog.bin"), LINES),
        ]
        for what, files, at, start, stderr, lines in cases:
            with self.subTest(what):
                files = dict(files, **{"m.json": b"old", "out.d": b"old"})
                self.run_case(files, ["--depfile", "out.d", "--map", "m.json",
                                      "--crc32-at", at, "auto.txt", "out.bin"] + start,
                              Outcome(stdout=lines, stderr=stderr, status=1,
                                      output=b"",
                                      others={"m.json": b"old", "out.d": b"old"}))

    def test_the_address_takes_the_limits_form(self):
        for value in ("", "0x90000", "9000G", "123456789", "80200001", "FFFFFFFF"):
            with self.subTest(value=value):
                self.run_case(FILES, ["--crc32-at", value, "auto.txt", "out.bin"],
                              option_refused("--crc32-at", value, {"out.bin": None}))
        self.run_case(FILES, ["--crc32-at"], Outcome(
            stdout=usage(), stderr=b"Option --crc32-at needs a value\n", status=1))

    def test_the_reference_shows_the_examples_lines(self):
        example = example_files()
        page = reference()
        data = example["data.bin"]
        crc = zlib.crc32(data)
        lines = (b"Processing: prog.bin   Address: 0x80010000 Len:0x18\n"
                 b"Processing: data.bin   Address: 0x80090000 Len:0x21\n")
        for options, line, output in (
                ([], crc_line(crc, 0x21, 0x90000, 0x90021), data),
                (["--crc32-at", "80090021"],
                 crc_line(crc, 0x21, 0x90000, 0x90025, 0x90021),
                 data + crc.to_bytes(4, "little"))):
            with self.subTest(options=options):
                self.run_case(example, ["--crc32"] + options + ["demo.auto", "out.bin"],
                              Outcome(stdout=lines + grabbing(0x90000, 0x90000 + len(output))
                                      + line, output=output))
                self.assertIn(b"    " + line, page)
