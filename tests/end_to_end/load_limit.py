"""The budget (--limit ADDRESS): each load is checked right after the fit
in RAM, and one that ends past the limit ends the run as one that doesn't
fit does; a load that ends at the limit fits; the map tells the limit; and
the values the option refuses."""

import dataclasses

from harness import (Case, LONE_FIFO, Outcome, grabbing, option_refused,
                     settings, usage)

A = b"A" * 0x10


def processing(name, address, length):
    return b"Processing: %s   Address: 0x%08x Len:0x%x\n" % (name, address, length)


def passed(name, end, limit):
    """What standard error shows for a load of `name` that ends at `end`,
    past `limit`."""
    return (b"Limit: %s ends at %08x, 0x%x bytes past %08x\n"
            b"Error! Data file passes the limit!\n" % (name, end, end - limit, limit))


@dataclasses.dataclass(frozen=True)
class LimitCase:
    """A run with the limit `limit` on the directives of `auto`, from the
    grab start `start` (the command line's words), and what it shows and
    leaves."""
    what: str
    auto: bytes
    limit: str
    outcome: Outcome
    start: list = dataclasses.field(default_factory=list)


class Limit(Case):
    def test_each_load_against_the_limit(self):
        first = processing(b"a", 0x80090000, 0x10)
        section = A + A
        cases = [
            LimitCase("loads that end at the limit fit",
                      b"local dload a 80090000\r\nlocal dload a 80090010\r\n",
                      "80090020", Outcome(
                          stdout=first + processing(b"a", 0x80090010, 0x10) +
                          grabbing(0x90000, 0x90020), output=section)),
            LimitCase("the limit as an offset", b"local dload a 80090010\r\n",
                      "90020", Outcome(
                          stdout=processing(b"a", 0x80090010, 0x10) +
                          grabbing(0x90000, 0x90020), output=bytes(0x10) + A)),
            LimitCase("a load a byte past the limit ends the run",
                      b"local dload a 80090000\r\nlocal dload a C0090011\r\n"
                      b"local dload missing 80090000\r\n",
                      "80090020", Outcome(
                          stdout=first + processing(b"a", 0xC0090011, 0x10) +
                          b"-->a<--\n",
                          stderr=passed(b"a", 0x90021, 0x90020),
                          status=1, output=b"")),
            LimitCase("a limit with its top bits set is folded",
                      b"local dload a 80090000\r\n", "C008FFFF", Outcome(
                          stdout=first + b"-->a<--\n",
                          stderr=passed(b"a", 0x90010, 0x8FFFF),
                          status=1, output=b"")),
            LimitCase("an empty file above the limit",
                      b"local dload e 80098001\r\n", "98000", Outcome(
                          stdout=processing(b"e", 0x80098001, 0) + b"-->e<--\n",
                          stderr=passed(b"e", 0x98001, 0x98000),
                          status=1, output=b"")),
            LimitCase("an empty file at the limit",
                      b"local dload e 80098000\r\n", "98000", Outcome(
                          stdout=processing(b"e", 0x80098000, 0) +
                          grabbing(0x90000, 0x98000), output=bytes(0x8000))),
            LimitCase("a limit of 0", b"local dload a 80000000\r\n", "0", Outcome(
                stdout=processing(b"a", 0x80000000, 0x10) + b"-->a<--\n",
                stderr=passed(b"a", 0x10, 0), status=1, output=b"")),
            LimitCase("the fit in RAM is checked first",
                      b"local dload a 801FFFF8\r\n", "98000", Outcome(
                          stdout=processing(b"a", 0x801FFFF8, 0x10) + b"-->a<--\n",
                          stderr=b"Error! Data file doesn't fit in RAM!\n",
                          status=1, output=b"")),
            LimitCase("the top of the RAM as the limit",
                      b"local dload a 801FFFF0\r\n", "80200000", Outcome(
                          stdout=processing(b"a", 0x801FFFF0, 0x10) +
                          grabbing(0x1FFFF0, 0x200000), output=A),
                      start=["801FFFF0"]),
        ]
        for case in cases:
            with self.subTest(case.what):
                self.run_case({"a": A, "e": b"", "auto.txt": case.auto},
                              ["--limit", case.limit, "auto.txt", "out.bin"] +
                              case.start,
                              case.outcome)

    def test_the_limit_comes_before_the_regular_file_test_and_the_read(self):
        # A named pipe's length is 0, so that it fits in RAM; past the limit,
        # the limit refuses it, not the test that would refuse it unread.
        if settings.windows:
            self.skipTest("Windows has no named pipes in its folders")
        self.run_case({"pipe": LONE_FIFO, "auto.txt": b"local dload pipe 80098010\r\n"},
                      ["--limit", "98000", "auto.txt", "out.bin"],
                      Outcome(stdout=processing(b"pipe", 0x80098010, 0) +
                              b"-->pipe<--\n",
                              stderr=passed(b"pipe", 0x98010, 0x98000),
                              status=1, output=b""))

    def test_a_refused_load_leaves_earlier_side_files_as_they_were(self):
        files = {"a": A, "auto.txt": b"local dload a 80090000\r\n",
                 "out.d": b"old rules", "m.json": b"old map", "out.bin": b"old"}
        self.run_case(files, ["--depfile", "out.d", "--map", "m.json", "--summary",
                              "--limit", "9000f", "auto.txt", "out.bin"],
                      Outcome(stdout=processing(b"a", 0x80090000, 0x10) +
                              b"-->a<--\n",
                              stderr=passed(b"a", 0x90010, 0x9000F), status=1,
                              output=b"", others={"out.d": b"old rules",
                                                  "m.json": b"old map"}))

    def test_the_map_tells_the_limit(self):
        files = {"a": A, "auto.txt": b"local dload a 80090000\r\n"}
        the_map = (b'{\n  "map_version": 1,\n'
                   b'  "auto_file": "auto.txt",\n  "save_file": "out.bin",\n'
                   b'  "grab_start": 589824,\n  "largest_end": 589840,\n'
                   b'  "fill": 0,\n  "limit": 622592,\n  "ram_used": 16,\n'
                   b'  "loads": [\n'
                   b'    {"name": "a", "address": 2148073472, "start": 589824, "end": 589840}\n'
                   b'  ],\n  "section": [\n'
                   b'    {"start": 589824, "end": 589840, "load": 0}\n'
                   b'  ]\n}\n')
        self.run_case(files, ["--limit", "80098000", "--map", "m.json",
                              "auto.txt", "out.bin"],
                      Outcome(stdout=processing(b"a", 0x80090000, 0x10) +
                              grabbing(0x90000, 0x90010),
                              output=A, others={"m.json": the_map}))

    def test_the_later_limit_stands(self):
        files = {"a": A, "auto.txt": b"local dload a 80090000\r\n"}
        self.run_case(files, ["--limit", "0", "--limit", "90010", "auto.txt",
                              "out.bin"],
                      Outcome(stdout=processing(b"a", 0x80090000, 0x10) +
                              grabbing(0x90000, 0x90010), output=A))

    def test_values_it_refuses(self):
        for value in ("", "0x98000", "9800G", "123456789", "80200001",
                      "FFFFFFFF", "200001", " 98000", "-1"):
            with self.subTest(value=value):
                self.run_case({"auto.txt": b"local dload a 80090000\r\n",
                               "a": A},
                              ["--depfile", "out.d", "--limit", value,
                               "auto.txt", "out.bin"],
                              option_refused("--limit", value, {"out.d": None}))
        self.run_case({}, ["--limit"], Outcome(
            stdout=usage(), stderr=b"Option --limit needs a value\n", status=1))
