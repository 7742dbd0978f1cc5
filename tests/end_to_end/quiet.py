"""Quiet runs (--quiet): a run that succeeds prints on the standard output
only what another option asks for; a load that fails prints its Processing
line and its -->NAME<-- line as without the option; the standard error and
the files are the run's without it."""

import dataclasses
import zlib

from harness import (Case, NO_SUCH_FILE, Outcome, TYPICAL_FILES, grabbing,
                     settings)

SECTION = TYPICAL_FILES["data.bin"]
# A name of more than 200 bytes, in folders that aren't there.
LONG = (b"d" * 120 + b"/") * 2 + b"x.bin"


def processing(name, address, length):
    return b"Processing: %s   Address: 0x%08x Len:0x%x\n" % (name, address, length)


@dataclasses.dataclass(frozen=True)
class QuietCase:
    """A run with `files` and the command line `args` after --quiet, and
    what it shows and leaves."""
    what: str
    files: dict
    args: list
    outcome: Outcome


class Quiet(Case):
    def test_a_run_that_succeeds(self):
        overlapping = dict(TYPICAL_FILES, **{
            "auto.txt": TYPICAL_FILES["auto.txt"] + b"local dload data.bin 80090004\r\n"})
        overlapped = SECTION[:4] + SECTION
        cases = [
            QuietCase("no other option", TYPICAL_FILES, ["auto.txt", "out.bin"],
                      Outcome(output=SECTION)),
            QuietCase("the summary", TYPICAL_FILES, ["--summary", "auto.txt", "out.bin"],
                      Outcome(stdout=b"RAM used: 0x28000 of 0x200000 bytes (7.81%), "
                                     b"largest end 00098000\n"
                                     b"Section: 0x8000 bytes from 00090000 to 00098000, "
                                     b"0x8000 loaded, 0x0 never loaded\n",
                              output=SECTION)),
            QuietCase("the CRC", TYPICAL_FILES, ["--crc32", "auto.txt", "out.bin"],
                      Outcome(stdout=b"CRC-32: 0x%08x over 0x8000 bytes from "
                                     b"00090000 to 00098000\n" % zlib.crc32(SECTION),
                              output=SECTION)),
            # The standard error is as without the option.
            QuietCase("overlaps reported", overlapping,
                      ["--overlap", "warn", "auto.txt", "out.bin"],
                      Outcome(stderr=b"Overlap: data.bin overwrites data.bin from "
                                     b"00090004 to 00098000 (32764 of 32764 bytes "
                                     b"differ)\n", output=overlapped)),
            QuietCase("the side files", TYPICAL_FILES,
                      ["--depfile", "out.d", "auto.txt", "out.bin"],
                      Outcome(output=SECTION, others={
                          "out.d": b"out.bin: auto.txt prog.bin data.bin\n\n"
                                   b"auto.txt:\n\nprog.bin:\n\ndata.bin:\n"})),
            QuietCase("given twice", TYPICAL_FILES, ["--quiet", "auto.txt", "out.bin"],
                      Outcome(output=SECTION)),
        ]
        for case in cases:
            with self.subTest(case.what):
                self.run_case(case.files, ["--quiet"] + case.args, case.outcome)

    def test_a_load_that_fails_keeps_its_lines(self):
        # The loads before it print nothing; its own lines are those of the
        # run without the option.
        def auto(*directives):
            return b"".join(b"local dload %s\r\n" % d for d in directives)

        files = TYPICAL_FILES
        cases = [
            QuietCase("a file that can't be opened",
                      dict(files, **{"auto.txt": auto(b"prog.bin 80010000",
                                                      b"gone.bin 80090000")}),
                      ["auto.txt", "out.bin"],
                      Outcome(stdout=b"Processing: gone.bin -->gone.bin<--\n",
                              stderr=b"Error! Can't open data file!\n" + NO_SUCH_FILE,
                              status=1, output=b"")),
            QuietCase("a load that passes the limit",
                      dict(files, **{"auto.txt": auto(b"prog.bin 80010000",
                                                      b"data.bin 80090000")}),
                      ["--limit", "90000", "auto.txt", "out.bin"],
                      Outcome(stdout=processing(b"data.bin", 0x80090000, 0x8000) +
                              b"-->data.bin<--\n",
                              stderr=b"Limit: data.bin ends at 00098000, 0x8000 "
                                     b"bytes past 00090000\n"
                                     b"Error! Data file passes the limit!\n",
                              status=1, output=b"")),
            QuietCase("a file that doesn't fit",
                      dict(files, **{"auto.txt": auto(b"data.bin 801FFFF0")}),
                      ["auto.txt", "out.bin"],
                      Outcome(stdout=processing(b"data.bin", 0x801FFFF0, 0x8000) +
                              b"-->data.bin<--\n",
                              stderr=b"Error! Data file doesn't fit in RAM!\n",
                              status=1, output=b"")),
            QuietCase("the output file loaded",
                      dict(files, **{"auto.txt": auto(b"prog.bin 80010000",
                                                      b"out.bin 80090000")}),
                      ["auto.txt", "out.bin"],
                      Outcome(stdout=processing(b"out.bin", 0x80090000, 0) +
                              b"-->out.bin<--\n",
                              stderr=b"Error! Data file is the output file!\n",
                              status=1, output=b"")),
            # An overlap refused ends the Processing line, as without the
            # option, with no -->NAME<-- line.
            QuietCase("an overlap refused",
                      dict(files, **{"auto.txt": auto(b"prog.bin 80010000",
                                                      b"prog.bin 80010004")}),
                      ["--overlap", "error", "auto.txt", "out.bin"],
                      Outcome(stdout=processing(b"prog.bin", 0x80010004, 0x20000),
                              stderr=b"Overlap: prog.bin overwrites prog.bin from "
                                     b"00010004 to 00030000 (131068 of 131068 bytes "
                                     b"differ)\nData files overlap!\n",
                              status=1, output=b"")),
        ]
        if not settings.windows:
            # Too long to be held: written as it comes without the option.
            cases.append(QuietCase(
                "a long name that can't be opened",
                dict(files, **{"auto.txt": auto(LONG + b" 80090000")}),
                ["auto.txt", "out.bin"],
                Outcome(stdout=b"Processing: %s -->%s<--\n" % (LONG, LONG),
                        stderr=b"Error! Can't open data file!\n" + NO_SUCH_FILE,
                        status=1, output=b"")))
        for case in cases:
            with self.subTest(case.what):
                self.run_case(case.files, ["--quiet"] + case.args, case.outcome)

    def test_other_failures_keep_the_standard_error(self):
        # The Grabbing line gives the error its context.
        self.run_case(TYPICAL_FILES, ["--quiet", "auto.txt", "out.bin", "80098001"],
                      Outcome(stdout=grabbing(0x98001, 0x98000),
                              stderr=b"Grab start address is beyond the largest "
                                     b"referenced address!\n",
                              status=1, output=b""))
        self.run_case(TYPICAL_FILES, ["--quiet", "--crc32-at", "90000", "auto.txt",
                                      "out.bin"],
                      Outcome(stderr=b"CRC: 00090000 to 00090004 holds data of "
                                     b"data.bin\nError! The CRC's place holds "
                                     b"loaded data!\n", status=1, output=b""))
