"""Overlapping loads and --overlap: a line for each run of bytes that a load
takes from one earlier load, as the mode asks, and the modes that refuse
such a load, which ends the run with the output file left empty."""

import dataclasses
import re

from harness import Case, Outcome, grabbing, usage

IMAGE_SIZE = 0x200000
GRAB_START = 0x90000


@dataclasses.dataclass(frozen=True)
class Scenario:
    """Loads of `files` at addresses, in order, and every overlap line that
    each load makes, the first load's first."""
    what: str
    loads: list  # (name, address)
    files: dict
    lines: list  # one list of overlap lines for each load

    def auto(self):
        return b"".join(b"local dload %s %08x\r\n" % (name.encode(), address)
                        for name, address in self.loads)

    def processing(self, name, address):
        return b"Processing: %s   Address: 0x%08x Len:0x%x\n" % (
            name.encode(), address, len(self.files[name]))

    def image(self):
        image = bytearray(IMAGE_SIZE)
        end = 0
        for name, address in self.loads:
            offset = address & 0x3FFFFFFF
            data = self.files[name]
            image[offset:offset + len(data)] = data
            end = max(end, offset + len(data))
        return bytes(image[GRAB_START:end]), end

    def outcome(self, mode):
        """What a run in `mode` shows and leaves."""
        stdout = stderr = b""
        for (name, address), lines in zip(self.loads, self.lines):
            stdout += self.processing(name, address)
            changed = [line for line in lines
                       if not re.search(rb"\(0 of \d+ bytes differ\)", line)]
            shown = {"allow": [], "warn": lines, "identical": changed,
                     "error": lines}[mode]
            stderr += b"".join(shown)
            if mode != "warn" and shown:
                return Outcome(stdout=stdout,
                               stderr=stderr + b"Data files overlap!\n",
                               status=1, output=b"")
        section, end = self.image()
        return Outcome(stdout=stdout + grabbing(GRAB_START, end),
                       stderr=stderr, output=section)


def line(new, old, start, end, differing):
    return (b"Overlap: %s overwrites %s from %08x to %08x (%d of %d bytes differ)\n"
            % (new.encode(), old.encode(), start, end, differing, end - start))


A8 = b"A" * 8
K64 = bytes(i & 0xFF for i in range(0x10000))
SCENARIOS = [
    Scenario("disjoint loads and loads that only touch",
             [("a.bin", 0x80090000), ("b.bin", 0x80090008),
              ("c.bin", 0x80090020)],
             {"a.bin": A8, "b.bin": b"B" * 4, "c.bin": b"C"}, [[], [], []]),
    Scenario("a partial overlap", [("a.bin", 0x80090000), ("b.bin", 0x80090006)],
             {"a.bin": A8, "b.bin": b"B" * 4},
             [[], [line("b.bin", "a.bin", 0x90006, 0x90008, 2)]]),
    Scenario("a reload of the same file",
             [("a.bin", 0x80090000), ("a.bin", 0x80090000)], {"a.bin": A8},
             [[], [line("a.bin", "a.bin", 0x90000, 0x90008, 0)]]),
    Scenario("the top-bit alias", [("a.bin", 0x80090000), ("b.bin", 0xC0090004)],
             {"a.bin": A8, "b.bin": b"AABB"},
             [[], [line("b.bin", "a.bin", 0x90004, 0x90008, 2)]]),
    Scenario("a load over two earlier loads with a gap between them",
             [("a.bin", 0x80090000), ("b.bin", 0x80090010),
              ("c.bin", 0x80090004)],
             {"a.bin": A8, "b.bin": A8, "c.bin": b"C" * 16},
             [[], [], [line("c.bin", "a.bin", 0x90004, 0x90008, 4),
                       line("c.bin", "b.bin", 0x90010, 0x90014, 4)]]),
    Scenario("a load over one earlier load already cut in two",
             [("a.bin", 0x80090000), ("b.bin", 0x80090003),
              ("c.bin", 0x80090001)],
             {"a.bin": A8, "b.bin": b"BB", "c.bin": b"A" * 6},
             [[], [line("b.bin", "a.bin", 0x90003, 0x90005, 2)],
              [line("c.bin", "a.bin", 0x90001, 0x90003, 0),
               line("c.bin", "b.bin", 0x90003, 0x90005, 2),
               line("c.bin", "a.bin", 0x90005, 0x90007, 0)]]),
    Scenario("a 64 KiB overwrite differing in one byte",
             [("old.bin", 0x80090000), ("new.bin", 0x80090000)],
             {"old.bin": K64, "new.bin": K64[:0x8000] + b"\xFF" + K64[0x8001:]},
             [[], [line("new.bin", "old.bin", 0x90000, 0xA0000, 1)]]),
    Scenario("an empty file inside an earlier load",
             [("a.bin", 0x80090000), ("e.bin", 0x80090004)],
             {"a.bin": A8, "e.bin": b""}, [[], []]),
    Scenario("some bytes the same and some different",
             [("a.bin", 0x80090000), ("b.bin", 0x80090008),
              ("c.bin", 0x80090004)],
             {"a.bin": A8, "b.bin": b"B" * 8, "c.bin": b"AAAAXBBB"},
             [[], [], [line("c.bin", "a.bin", 0x90004, 0x90008, 0),
                       line("c.bin", "b.bin", 0x90008, 0x9000C, 1)]]),
]


class Overlap(Case):
    def test_each_mode_on_each_kind_of_overlap(self):
        for scenario in SCENARIOS:
            files = dict(scenario.files, **{"auto.txt": scenario.auto()})
            for mode in ("allow", "warn", "identical", "error"):
                with self.subTest(scenario.what, mode=mode):
                    self.run_case(files, ["--overlap", mode, "auto.txt", "out.bin"],
                                  scenario.outcome(mode))

    def test_allow_is_a_run_without_the_option(self):
        scenario = SCENARIOS[1]
        files = dict(scenario.files, **{"auto.txt": scenario.auto()})
        self.run_case(files, ["auto.txt", "out.bin"], scenario.outcome("allow"))

    def test_a_refused_load_ends_the_run(self):
        # Later directives aren't read; the output file is left empty and an
        # earlier dependency file as it was.
        files = {"auto.txt": b"local dload a.bin 80090000\n"
                             b"local dload b.bin 80090004\n"
                             b"local dload missing.bin 80090000\n",
                 "a.bin": A8, "b.bin": b"B" * 8, "out.bin": b"earlier",
                 "out.d": b"old"}
        self.run_case(files, ["--depfile", "out.d", "--overlap", "identical",
                              "auto.txt", "out.bin"], Outcome(
            stdout=b"Processing: a.bin   Address: 0x80090000 Len:0x8\n"
                   b"Processing: b.bin   Address: 0x80090004 Len:0x8\n",
            stderr=line("b.bin", "a.bin", 0x90004, 0x90008, 4) +
                   b"Data files overlap!\n",
            status=1, output=b"", others={"out.d": b"old"}))

    def test_modes_as_written_only(self):
        cases = [
            (["--overlap"], b"Option --overlap needs a value\n"),
            (["--overlap", "auto.txt", "out.bin"],
             b"Option --overlap can't take 'auto.txt'\n"),
            (["--overlap", "Warn", "auto.txt", "out.bin"],
             b"Option --overlap can't take 'Warn'\n"),
            (["--overlap", "", "auto.txt", "out.bin"],
             b"Option --overlap can't take ''\n"),
            (["--overlap", "warn ", "auto.txt", "out.bin"],
             b"Option --overlap can't take 'warn '\n"),
            (["--overlap=warn", "auto.txt", "out.bin"],
             b"Unknown option: --overlap=warn\n"),
        ]
        for args, stderr in cases:
            with self.subTest(args=args):
                self.run_case({"auto.txt": b""}, args,
                              Outcome(stdout=usage(), stderr=stderr, status=1))

    def test_the_later_of_two_modes_stands(self):
        scenario = SCENARIOS[1]
        files = dict(scenario.files, **{"auto.txt": scenario.auto()})
        for first, last in (("error", "warn"), ("warn", "error"),
                            ("error", "allow")):
            with self.subTest(first=first, last=last):
                self.run_case(files, ["--overlap", first, "--overlap", last,
                                      "auto.txt", "out.bin"],
                              scenario.outcome(last))
