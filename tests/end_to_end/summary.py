"""The summary (--summary): after the Grabbing line, once the output file
is written whole, the RAM used (each byte any load wrote, once), the
section's bytes loaded and never loaded, and with --limit the room left;
the map's ram_used; and no summary for a run that fails."""

import dataclasses

from harness import (Case, DIRECTORY, NO_SUCH_FILE, Outcome, PROG, grabbing,
                     usage)

A = b"A" * 8
B = b"B" * 8
C = b"C" * 4


def processing(name, address, length):
    return b"Processing: %s   Address: 0x%08x Len:0x%x\n" % (name, address, length)


def summary(used, end, start, loaded, limit=None):
    """The summary lines of a section from `start` to `end`, `loaded` of its
    bytes loaded, with `used` bytes of the RAM written."""
    hundredths = used * 10000 // 0x200000
    text = (b"RAM used: 0x%x of 0x200000 bytes (%d.%02d%%), largest end %08x\n"
            b"Section: 0x%x bytes from %08x to %08x, 0x%x loaded, 0x%x never loaded\n"
            % (used, hundredths // 100, hundredths % 100, end, end - start,
               start, end, loaded, end - start - loaded))
    if limit is not None:
        text += b"Limit: %08x of %08x, 0x%x bytes free\n" % (end, limit, limit - end)
    return text


# prog.bin below the section; a.bin and b.bin overlapping by 4 bytes; a gap
# of 0x14 bytes; c.bin at the end, and an empty file inside the gap.
LAYOUT = (b"local dload prog.bin 80010000\r\n"
          b"local dload a.bin 80090000\r\n"
          b"local dload b.bin C0090004\r\n"
          b"local dload e.bin 80090010\r\n"
          b"local dload c.bin 80090020\r\n")
FILES = {"auto.txt": LAYOUT, "prog.bin": PROG, "a.bin": A, "b.bin": B,
         "e.bin": b"", "c.bin": C}
LINES = (processing(b"prog.bin", 0x80010000, 0x20000) +
         processing(b"a.bin", 0x80090000, 8) + processing(b"b.bin", 0xC0090004, 8) +
         processing(b"e.bin", 0x80090010, 0) + processing(b"c.bin", 0x80090020, 4))
USED = 0x20000 + 0xC + 4
END = 0x90024


def image(start):
    ram = bytearray(END)
    ram[0x10000:0x30000] = PROG
    ram[0x90000:0x90008] = A
    ram[0x90004:0x9000C] = B
    ram[0x90020:0x90024] = C
    return bytes(ram[start:])


@dataclasses.dataclass(frozen=True)
class SummaryCase:
    """A run of the layout with `options` and the grab start `start` (the
    command line's words), and what it shows and leaves."""
    what: str
    options: list
    start: list
    outcome: Outcome


class Summary(Case):
    def test_the_figures_of_each_section(self):
        filled = bytearray(image(0x90000))
        filled[0xC:0x20] = b"\xee" * 0x14
        cases = [
            SummaryCase("loads that overlap and leave a gap", [], [], Outcome(
                stdout=LINES + grabbing(0x90000, END) +
                summary(USED, END, 0x90000, 0x10), output=image(0x90000))),
            SummaryCase("a section from before every load", [], ["0"], Outcome(
                stdout=LINES + grabbing(0, END) + summary(USED, END, 0, USED),
                output=image(0))),
            SummaryCase("a section that starts inside a load", [], ["80090006"],
                        Outcome(stdout=LINES + grabbing(0x90006, END) +
                                summary(USED, END, 0x90006, 0xA),
                                output=image(0x90006))),
            SummaryCase("an empty section", [], ["80090024"], Outcome(
                stdout=LINES + grabbing(END, END) + summary(USED, END, END, 0),
                output=b"")),
            SummaryCase("filled bytes are never loaded", ["--fill", "ee"], [],
                        Outcome(stdout=LINES + grabbing(0x90000, END) +
                                summary(USED, END, 0x90000, 0x10),
                                output=bytes(filled))),
            SummaryCase("with the room below the limit", ["--limit", "80098000"],
                        [], Outcome(stdout=LINES + grabbing(0x90000, END) +
                                    summary(USED, END, 0x90000, 0x10, 0x98000),
                                    output=image(0x90000))),
            SummaryCase("with a limit at the largest end", ["--limit", "90024"],
                        [], Outcome(stdout=LINES + grabbing(0x90000, END) +
                                    summary(USED, END, 0x90000, 0x10, END),
                                    output=image(0x90000))),
            SummaryCase("given twice, one summary", ["--summary"], [], Outcome(
                stdout=LINES + grabbing(0x90000, END) +
                summary(USED, END, 0x90000, 0x10), output=image(0x90000))),
        ]
        for case in cases:
            with self.subTest(case.what):
                self.run_case(FILES, case.options + ["--summary", "auto.txt",
                                                     "out.bin"] + case.start,
                              case.outcome)

    def test_an_empty_data_file_writes_no_byte_wherever_it_lies(self):
        # At the start of a word of the written bytes' record too, and at
        # the top of the RAM, where there is no word left: the fill reaches
        # its place, and it counts in neither figure.
        for offset in (0x90040, 0x90080, 0, 0x90011, 0x1FFFC0, 0x200000):
            with self.subTest(offset=hex(offset)):
                end = max(offset, 0x90008)
                files = {"a.bin": A, "e.bin": b"", "auto.txt":
                         b"local dload a.bin 80090000\r\n"
                         b"local dload e.bin %08x\r\n" % (0x80000000 | offset)}
                self.run_case(files, ["--summary", "--fill", "ee", "auto.txt",
                                      "out.bin"], Outcome(
                    stdout=processing(b"a.bin", 0x80090000, 8) +
                    processing(b"e.bin", 0x80000000 | offset, 0) +
                    grabbing(0x90000, end) + summary(8, end, 0x90000, 8),
                    output=A + b"\xee" * (end - 0x90008)))

    def test_the_percentage_is_cut_to_hundredths(self):
        # 0x66665 bytes are 19.9999...% of the RAM: 19.99, where rounding
        # would give 20.00.
        files = {"big.bin": bytes(0x66665),
                 "auto.txt": b"local dload big.bin 80000000\r\n"}
        self.run_case(files, ["--summary", "auto.txt", "out.bin", "0"], Outcome(
            stdout=processing(b"big.bin", 0x80000000, 0x66665) +
            grabbing(0, 0x66665) +
            b"RAM used: 0x66665 of 0x200000 bytes (19.99%), largest end 00066665\n"
            b"Section: 0x66665 bytes from 00000000 to 00066665, 0x66665 loaded, "
            b"0x0 never loaded\n", output=bytes(0x66665)))

    def test_the_whole_ram(self):
        files = {"ram.bin": bytes(0x200000),
                 "auto.txt": b"local dload ram.bin 80000000\r\n"}
        self.run_case(files, ["--summary", "--limit", "200000", "auto.txt",
                              "out.bin", "1FFFFF"], Outcome(
            stdout=processing(b"ram.bin", 0x80000000, 0x200000) +
            grabbing(0x1FFFFF, 0x200000) +
            b"RAM used: 0x200000 of 0x200000 bytes (100.00%), largest end 00200000\n"
            b"Section: 0x1 bytes from 001fffff to 00200000, 0x1 loaded, "
            b"0x0 never loaded\n"
            b"Limit: 00200000 of 00200000, 0x0 bytes free\n", output=bytes(1)))

    def test_the_map_tells_the_ram_used(self):
        files = dict(FILES, **{"auto.txt": b"local dload a.bin 80090000\r\n"
                                           b"local dload b.bin 80090004\r\n"})
        the_map = (b'{\n  "map_version": 1,\n'
                   b'  "auto_file": "auto.txt",\n  "save_file": "out.bin",\n'
                   b'  "grab_start": 589824,\n  "largest_end": 589836,\n'
                   b'  "fill": 0,\n  "ram_used": 12,\n  "loads": [\n'
                   b'    {"name": "a.bin", "address": 2148073472, "start": 589824, "end": 589832},\n'
                   b'    {"name": "b.bin", "address": 2148073476, "start": 589828, "end": 589836}\n'
                   b'  ],\n  "section": [\n'
                   b'    {"start": 589824, "end": 589828, "load": 0},\n'
                   b'    {"start": 589828, "end": 589836, "load": 1}\n'
                   b'  ]\n}\n')
        # With the summary and without it: the map is the same.
        for options in ([], ["--summary"]):
            with self.subTest(options=options):
                shown = summary(12, 0x9000C, 0x90000, 12) if options else b""
                self.run_case(files, options + ["--map", "m.json", "auto.txt",
                                                "out.bin"], Outcome(
                    stdout=processing(b"a.bin", 0x80090000, 8) +
                    processing(b"b.bin", 0x80090004, 8) +
                    grabbing(0x90000, 0x9000C) + shown,
                    output=A[:4] + B, others={"m.json": the_map}))

    def test_a_run_that_fails_prints_no_summary(self):
        missing = dict(FILES, **{"auto.txt": LAYOUT.replace(b"c.bin", b"gone.bin")})
        cases = [
            ("a data file missing", missing, [], [], Outcome(
                stdout=LINES[:LINES.index(b"Processing: c.bin")] +
                b"Processing: gone.bin -->gone.bin<--\n",
                stderr=b"Error! Can't open data file!\n" + NO_SUCH_FILE,
                status=1, output=b"")),
            ("a grab start past the largest end", FILES, [], ["80090025"], Outcome(
                stdout=LINES + grabbing(0x90025, END),
                stderr=b"Grab start address is beyond the largest referenced "
                       b"address!\n", status=1, output=b"")),
            ("an overlap refused", FILES, ["--overlap", "error"], [], Outcome(
                stdout=LINES[:LINES.index(b"Processing: e.bin")],
                stderr=b"Overlap: b.bin overwrites a.bin from 00090004 to "
                       b"00090008 (4 of 4 bytes differ)\nData files overlap!\n",
                status=1, output=b"")),
            ("a load past the limit", FILES, ["--limit", "90020"], [], Outcome(
                stdout=LINES + b"-->c.bin<--\n",
                stderr=b"Limit: c.bin ends at 00090024, 0x4 bytes past 00090020\n"
                       b"Error! Data file passes the limit!\n",
                status=1, output=b"")),
        ]
        for what, files, options, start, outcome in cases:
            with self.subTest(what):
                self.run_case(files, options + ["--summary", "auto.txt",
                                                "out.bin"] + start, outcome)

    def test_a_run_that_fails_after_the_grabbing_line_prints_no_summary(self):
        # The dependency file can't hold the output file's name: the run
        # ends before the output file is written.
        self.run_case(FILES, ["--summary", "--depfile", "out.d", "auto.txt",
                              "out;bin"], Outcome(
            stdout=LINES + grabbing(0x90000, END),
            stderr=b"Can't write dependency file!\n: Invalid argument\n",
            status=1, output=b"", output_name="out;bin"))

    def test_a_side_file_that_cant_be_had_prints_no_summary(self):
        # The map's name is a folder, which its new file can't replace: the
        # run fails before the output file is touched.
        self.run_case(dict(FILES, **{"m.json": DIRECTORY}),
                      ["--summary", "--map", "m.json", "auto.txt", "out.bin"],
                      Outcome(stderr=b"Can't write map file!\n: Is a directory\n",
                              status=1))

    def test_it_takes_no_value(self):
        self.run_case(FILES, ["--summary=yes", "auto.txt", "out.bin"], Outcome(
            stdout=usage(), stderr=b"Unknown option: --summary=yes\n", status=1))
        # The argument after it is the auto file.
        self.run_case(FILES, ["--summary", "auto.txt"], Outcome(
            stdout=usage(), status=1))
