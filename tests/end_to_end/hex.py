"""The Intel HEX file (--hex, --hex-base): exactly the section's bytes that
loads wrote, and the CRC's, in records that leave the gaps out, read back
by srec_cat and by python3-intelhex; the hex file's rule, that of the
dependency file and the map; and the values --hex-base refuses."""

import dataclasses
import os
import re
import shutil
import subprocess
import tempfile
import zlib

from harness import (Case, DIRECTORY, NO_SUCH_FILE, Outcome, Run,
                     example_files, grabbing, option_refused, reference, usage)

try:
    import intelhex
except ImportError:  # python3-intelhex is not there
    intelhex = None

A = bytes((i * 5 + 1) & 0xFF for i in range(0x20))
B = b"B" * 8
C = b"C" * 5
# a.bin crosses the 64 KiB boundary at 10000, in the middle of a record,
# and b.bin overwrites its last 8 bytes; a gap from 10018 to 20010 crosses
# the boundary at 20000, with an empty file in it; c.bin ends the loads.
LAYOUT = (b"local dload a.bin 8000FFF8\r\n"
          b"local dload b.bin C0010010\r\n"
          b"local dload e.bin 80018000\r\n"
          b"local dload c.bin 80020010\r\n")
FILES = {"auto.txt": LAYOUT, "a.bin": A, "b.bin": B, "e.bin": b"", "c.bin": C}
LINES = (b"Processing: a.bin   Address: 0x8000fff8 Len:0x20\n"
         b"Processing: b.bin   Address: 0xc0010010 Len:0x8\n"
         b"Processing: e.bin   Address: 0x80018000 Len:0x0\n"
         b"Processing: c.bin   Address: 0x80020010 Len:0x5\n")
START = 0xFFF8
END = 0x20015


def image(fill=0):
    """The section from START to END after the loads."""
    ram = bytearray([fill]) * END
    ram[0xFFF8:0x10018] = A
    ram[0x10010:0x10018] = B
    ram[0x20010:END] = C
    return bytes(ram[START:])


# The loaded runs of the section, as RAM offsets.
RUNS = [(0xFFF8, 0x10018), (0x20010, END)]


def records(runs, base=0):
    """The Intel HEX text of `runs`, each (address, bytes), as the format
    has it: data records of 16 bytes at most that cross no 64 KiB boundary,
    and an extended linear address record before the first and wherever
    the upper 16 bits change."""
    def record(kind, address, data):
        fields = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, kind]) + data
        return b":%s%02X\n" % (fields.hex().upper().encode(), -sum(fields) & 0xFF)

    text, upper = b"", None
    for address, data in runs:
        address += base
        while data:
            if address >> 16 != upper:
                upper = address >> 16
                text += record(4, 0, upper.to_bytes(2, "big"))
            count = min(16, len(data), 0x10000 - (address & 0xFFFF))
            text += record(0, address & 0xFFFF, data[:count])
            address, data = address + count, data[count:]
    return text + b":00000001FF\n"


def loaded(section, runs=RUNS):
    """The runs of `section` (from START) that loads wrote, each (address,
    bytes)."""
    return [(start, section[start - START:end - START]) for start, end in runs]


def hex_run(options, fill=None):
    """The files, arguments and outcome of a run of the layout with
    `options` and --hex out.hex."""
    section = image(fill or 0)
    return (FILES, options + ["--hex", "out.hex", "auto.txt", "out.bin", "8000FFF8"],
            Outcome(stdout=LINES + grabbing(START, END), output=section,
                    others={"out.hex": records(loaded(section))}))


@dataclasses.dataclass(frozen=True)
class HexCase:
    what: str
    options: list
    base: int
    fill: int = None


CASES = [HexCase("without a base", [], 0),
         HexCase("with a base", ["--hex-base", "C0000000"], 0xC0000000),
         HexCase("with the fill, which it leaves out", ["--fill", "ff"], 0, 0xFF),
         HexCase("with the highest base", ["--hex-base", "FFE00000"], 0xFFE00000)]


class Hex(Case):
    def test_the_loaded_runs_and_nothing_else(self):
        for case in CASES:
            with self.subTest(case.what):
                section = image(case.fill or 0)
                self.run_case(FILES, case.options + [
                    "--hex", "out.hex", "auto.txt", "out.bin", "8000FFF8"],
                    Outcome(stdout=LINES + grabbing(START, END), output=section,
                            others={"out.hex": records(loaded(section), case.base)}))

    def test_with_the_crc(self):
        # The CRC's 4 bytes are a run of the file's; one that touches a load
        # goes on in its records.
        for what, at, runs in (
                ("in the gap", 0x18000, [RUNS[0], (0x18000, 0x18004), RUNS[1]]),
                ("touching a load", 0x10018, [(0xFFF8, 0x1001C), RUNS[1]]),
                ("after the loads", END, [RUNS[0], (0x20010, END + 4)])):
            with self.subTest(what):
                end = max(END, at + 4)
                section = bytearray(image() + bytes(end - END))
                place = at - START
                crc = zlib.crc32(section[:place] + section[place + 4:])
                section[place:place + 4] = crc.to_bytes(4, "little")
                section = bytes(section)
                self.run_case(FILES, ["--crc32-at", "%x" % at, "--hex", "out.hex",
                                      "auto.txt", "out.bin", "8000FFF8"], Outcome(
                    stdout=LINES + grabbing(START, end) +
                    b"CRC-32: 0x%08x over 0x%x bytes from %08x to %08x, stored at %08x\n"
                    % (crc, end - START - 4, START, end, at),
                    output=section, others={"out.hex": records(loaded(section, runs))}))

    def test_a_run_that_fails_leaves_the_hex_file(self):
        old = {"out.hex": b"old"}
        cases = [
            ("a data file missing", dict(FILES, **{"c.bin": None}), [], Outcome(
                stdout=LINES[:LINES.index(b"Processing: c.bin")] +
                b"Processing: c.bin -->c.bin<--\n",
                stderr=b"Error! Can't open data file!\n" + NO_SUCH_FILE,
                status=1, output=b"", others=old)),
            ("the CRC refused", FILES, ["--crc32-at", "80010000"], Outcome(
                stdout=LINES, stderr=b"CRC: 00010000 to 00010004 holds data of "
                b"a.bin\nError! The CRC's place holds loaded data!\n",
                status=1, output=b"", others=old)),
        ]
        for what, files, options, outcome in cases:
            with self.subTest(what):
                files = {name: content for name, content in dict(files, **old).items()
                         if content is not None}
                self.run_case(files, options + ["--hex", "out.hex", "auto.txt",
                                                "out.bin", "8000FFF8"], outcome)

    def test_the_hex_files_refusals(self):
        refused = b"Hex file would replace a file of the run!\n"
        for what, name in (("the output file", "out.bin"), ("the auto file", "auto.txt"),
                           ("a data file", "./sub/../c.bin"),
                           ("the dependency file", "out.d"), ("the map", "m.json")):
            with self.subTest(what):
                files = dict(FILES, sub=DIRECTORY)
                self.run_case(files, ["--depfile", "out.d", "--map", "m.json",
                                      "--hex", name, "auto.txt", "out.bin"],
                              Outcome(stdout=LINES, stderr=refused, status=1,
                                      output=b"", others=FILES))
        cant = b"Can't write hex file!\n"
        # Before the output file is touched.
        self.run_case(dict(FILES, **{"out.bin": b"keep"}),
                      ["--hex", "nowhere/out.hex", "auto.txt", "out.bin"],
                      Outcome(stderr=cant + NO_SUCH_FILE, status=1, output=b"keep"))
        self.run_case(dict(FILES, **{"out.bin": b"keep"}),
                      ["--hex", "", "auto.txt", "out.bin"],
                      Outcome(stderr=cant + NO_SUCH_FILE, status=1, output=b"keep"))
        self.run_case(dict(FILES, **{"out.hex": DIRECTORY, "out.bin": b"keep"}),
                      ["--hex", "out.hex", "auto.txt", "out.bin", "8000FFF8"], Outcome(
                          stderr=cant + b": Is a directory\n", status=1,
                          output=b"keep"))

    def test_the_base_takes_eight_digits_at_most_ffe00000(self):
        for value in ("", "0x100", "FFE00001", "FFFFFFFF", "123456789", "10G"):
            with self.subTest(value=value):
                self.run_case(FILES, ["--hex", "out.hex", "--hex-base", value,
                                      "auto.txt", "out.bin"],
                              option_refused("--hex-base", value,
                                             {"out.bin": None, "out.hex": None}))
        self.run_case(FILES, ["--hex-base", "0", "auto.txt", "out.bin"], Outcome(
            stdout=usage(), stderr=b"Option --hex-base needs --hex\n", status=1,
            others={"out.bin": None}))


class Recipe(Case):
    def test_the_references_recipe(self):
        # The CRC after the example's loads, and the hex file at the flash's
        # address, as the reference quotes them.
        example = example_files()
        page = reference()
        data = example["data.bin"]
        crc = zlib.crc32(data)
        stamped = data + crc.to_bytes(4, "little")
        hex_text = records([(0x90000, stamped)], 0x08000000)
        shown = (grabbing(0x90000, 0x90025) +
                 b"CRC-32: 0x%08x over 0x21 bytes from 00090000 to 00090025, "
                 b"stored at 00090021\n" % crc)
        self.run_case(example, ["--crc32-at", "80090021", "--hex", "demo.hex",
                                "--hex-base", "08000000", "demo.auto", "demo.img"],
                      Outcome(stdout=b"Processing: prog.bin   Address: 0x80010000 Len:0x18\n"
                                     b"Processing: data.bin   Address: 0x80090000 Len:0x21\n" +
                              shown, output=stamped, output_name="demo.img",
                              others={"demo.hex": hex_text}))
        for quoted in (shown, hex_text):
            self.assertIn(b"".join(b"    " + line + b"\n"
                                   for line in quoted.splitlines()), page)
        self.assertIn(b"(`%s`)" % crc.to_bytes(4, "little").hex(" ").encode(), page)


def written_hex(test, options):
    """The hex file and the output file of a run of the layout with
    `options`, in a folder that the test removes."""
    folder = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, folder)
    run = Run(folder, FILES, options + ["--hex", "out.hex", "auto.txt", "out.bin",
                                        "8000FFF8"])
    test.assertEqual(run.status, 0, run.stderr)
    return os.path.join(folder, "out.hex"), run.read("out.bin")


class ReadBySrecord(Case):
    part = "srec_cat"

    def setUp(self):
        if not shutil.which("srec_cat"):
            self.skipTest("srec_cat is not there (package srecord)")

    def test_srec_cat_reads_the_loaded_runs(self):
        for case in CASES:
            with self.subTest(case.what):
                hex_file, output = written_hex(self, case.options)
                info = subprocess.run(["srec_info", hex_file, "-intel"],
                                      capture_output=True, check=True).stdout
                ranges = re.findall(rb"([0-9A-F]+) - ([0-9A-F]+)", info)
                self.assertEqual([(int(first, 16), int(last, 16)) for first, last in ranges],
                                 [(case.base + start, case.base + end - 1)
                                  for start, end in RUNS], info)
                # Its bytes are the output file's there, and nothing else.
                raw = os.path.join(os.path.dirname(hex_file), "out.bin")
                crop = [str(case.base + bound) for run in RUNS for bound in run]
                compared = subprocess.run(
                    ["srec_cmp", hex_file, "-intel", raw, "-binary", "-offset",
                     str(case.base + START), "-crop"] + crop, capture_output=True)
                self.assertEqual(compared.returncode, 0, compared.stdout + compared.stderr)


class ReadByIntelhex(Case):
    part = "intelhex"

    def setUp(self):
        if intelhex is None:
            self.skipTest("Python's intelhex is not there (package python3-intelhex)")

    def test_intelhex_reads_the_loaded_runs(self):
        for case in CASES:
            with self.subTest(case.what):
                hex_file, output = written_hex(self, case.options)
                read = intelhex.IntelHex(hex_file)
                segments = read.segments()
                self.assertEqual(segments, [(case.base + start, case.base + end)
                                            for start, end in RUNS])
                for start, end in RUNS:
                    self.assertEqual(read.tobinstr(case.base + start, case.base + end - 1),
                                     output[start - START:end - START])
