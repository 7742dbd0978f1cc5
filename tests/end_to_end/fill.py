"""The fill byte (--fill HH): each byte of the section that no load wrote
becomes HH; loaded bytes, the console lines and the largest end stay as
they are; the map tells the fill; and the values the option refuses."""

import dataclasses

from harness import Case, Outcome, grabbing, option_refused, usage


def processing(name, address, length):
    return b"Processing: %s   Address: 0x%08x Len:0x%x\n" % (name, address, length)


@dataclasses.dataclass(frozen=True)
class FillCase:
    """Loads of `files` at addresses, in order, the fill option's value and
    the grab start's arguments; the section the run must write."""
    what: str
    loads: list  # (name, address)
    files: dict
    fill: str
    start: list
    section: bytes
    grab: tuple  # (start, end)


class Fill(Case):
    def run_fill(self, case, extra=()):
        auto = b"".join(b"local dload %s %08x\r\n" % (name.encode(), address)
                        for name, address in case.loads)
        lines = b"".join(processing(name.encode(), address, len(case.files[name]))
                         for name, address in case.loads)
        self.run_case(dict(case.files, **{"auto.txt": auto}),
                      list(extra) + ["--fill", case.fill, "auto.txt", "out.bin"] +
                      case.start,
                      Outcome(stdout=lines + grabbing(*case.grab),
                              output=case.section))

    def test_the_bytes_no_load_wrote(self):
        a, b = b"AAAA", b"BBBB"
        zeros_and_fills = b"\x00\xa5\x00\xa5"
        cases = [
            FillCase("the gap between two loads",
                     [("a", 0x80090000), ("b", 0x80090008)], {"a": a, "b": b},
                     "ff", [], a + b"\xff" * 4 + b, (0x90000, 0x9000C)),
            FillCase("loaded bytes keep their values, 00 and HH too",
                     [("z", 0x80090000), ("b", 0x80090006)],
                     {"z": zeros_and_fills, "b": b}, "a5", [],
                     zeros_and_fills + b"\xa5\xa5" + b, (0x90000, 0x9000A)),
            FillCase("from a grab start before every load",
                     [("a", 0x80090010)], {"a": a}, "0x5", ["80090000"],
                     b"\x05" * 16 + a, (0x90000, 0x90014)),
            FillCase("overlapping loads leave no gap",
                     [("a", 0x80090000), ("b", 0x80090002)], {"a": a, "b": b},
                     "0XEE", [], b"AABBBB", (0x90000, 0x90006)),
            FillCase("an empty file writes nothing",
                     [("a", 0x80090000), ("e", 0x80090005), ("b", 0x80090008)],
                     {"a": a, "e": b"", "b": b}, "7", [],
                     a + b"\x07" * 4 + b, (0x90000, 0x9000C)),
            FillCase("an address's top bits are one place",
                     [("a", 0xC0090000), ("b", 0x00090006)], {"a": a, "b": b},
                     "c3", [], a + b"\xc3\xc3" + b, (0x90000, 0x9000A)),
            FillCase("an empty file past the last load raises the end",
                     [("a", 0x80090000), ("e", 0x80090008)], {"a": a, "e": b""},
                     "ff", [], a + b"\xff" * 4, (0x90000, 0x90008)),
            FillCase("00 writes what a run without it writes",
                     [("a", 0x80090000), ("b", 0x80090008)], {"a": a, "b": b},
                     "00", [], a + bytes(4) + b, (0x90000, 0x9000C)),
            FillCase("an empty section",
                     [("a", 0x80090000)], {"a": a}, "ff", ["80090004"], b"",
                     (0x90004, 0x90004)),
        ]
        for case in cases:
            with self.subTest(case.what):
                self.run_fill(case)

    def test_the_later_fill_stands(self):
        self.run_fill(FillCase("", [("a", 0x80090001)], {"a": b"A"}, "22", [],
                               b"\x22A", (0x90000, 0x90002)), ["--fill", "11"])

    def test_the_map_tells_the_fill_and_the_unwritten_runs(self):
        files = {"a": b"AAAA", "auto.txt": b"local dload a 80090002\r\n"}
        the_map = (b'{\n  "map_version": 1,\n'
                   b'  "auto_file": "auto.txt",\n  "save_file": "out.bin",\n'
                   b'  "grab_start": 589824,\n  "largest_end": 589830,\n'
                   b'  "fill": 255,\n  "ram_used": 4,\n  "loads": [\n'
                   b'    {"name": "a", "address": 2148073474, "start": 589826, "end": 589830}\n'
                   b'  ],\n  "section": [\n'
                   b'    {"start": 589824, "end": 589826, "load": null},\n'
                   b'    {"start": 589826, "end": 589830, "load": 0}\n'
                   b'  ]\n}\n')
        self.run_case(files, ["--fill", "FF", "--map", "m.json", "auto.txt",
                              "out.bin"],
                      Outcome(stdout=processing(b"a", 0x80090002, 4) +
                              grabbing(0x90000, 0x90006),
                              output=b"\xff\xffAAAA", others={"m.json": the_map}))

    def test_values_it_refuses(self):
        for value in ("", "0x", "0X", "100", "0x100", "-1", "G", "0x1G", "AAA",
                      " A", "A ", "0x 1", "+1"):
            with self.subTest(value=value):
                self.run_case({"auto.txt": b"local dload a 80090000\r\n",
                               "a": b"A"},
                              ["--map", "m.json", "--fill", value, "auto.txt",
                               "out.bin"],
                              option_refused("--fill", value, {"m.json": None}))
        self.run_case({}, ["--fill"], Outcome(
            stdout=usage(), stderr=b"Option --fill needs a value\n", status=1))
