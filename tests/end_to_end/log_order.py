"""The order of the two streams, as one log holds them: with the standard
output and the standard error on one pipe, as a build system or `| tee`
takes them, everything shows in the order it was written, a report after
the start of the line it follows. Each case is given as its writes, in the
order of the calls, from which what one pipe shows (here) and what a
terminal shows (terminal.py) are both derived."""

import dataclasses

from harness import (Case, Conditions, DATA, DIRECTORY, LONE_FIFO, NO_SUCH_FILE,
                     Outcome, grabbing, settings, usage)

OUT = "standard output"
ERR = "standard error"

GOOD = b"local dload data.bin 80090000\n"
GOOD_LINE = b"Processing: data.bin   Address: 0x80090000 Len:0x8000\n"
A = b"A" * 8
B = b"B" * 8


def processing(name, address, length):
    return b"Processing: %s   Address: 0x%08x Len:0x%x\n" % (name, address, length)


@dataclasses.dataclass(frozen=True)
class Ordered:
    """A run on `files` with `args`, each write it makes in call order
    (a stream and the bytes written to it), its status, and what the output
    file holds once it has ended (None where it is never made)."""
    what: str
    files: dict
    args: list
    writes: list
    status: int = 1
    output: bytes = b""


def one_pipe(writes):
    """What one pipe holding both streams shows: every write in turn."""
    return b"".join(text for _, text in writes)


def on_a_terminal(writes):
    """What a terminal shows, before its line feeds become CR LF: each line
    of the standard output as it ends, each report at once, so that a
    report comes before the line that waits for its end."""
    shown, waiting = b"", b""
    for stream, text in writes:
        if stream == ERR:
            shown += text
            continue
        waiting += text
        ended = waiting.rfind(b"\n") + 1
        shown, waiting = shown + waiting[:ended], waiting[ended:]
    return shown + waiting


def refused(name):
    return (OUT, b"-->%s<--\n" % name)


CASES = [
    Ordered("a data file that can't be opened, after many that load",
            {"auto.txt": GOOD * 300 + b"local dload missing.bin 80000000\n",
             "data.bin": DATA},
            ["auto.txt", "out.bin"],
            [(OUT, GOOD_LINE)] * 300 +
            [(OUT, b"Processing: missing.bin "),
             (ERR, b"Error! Can't open data file!\n" + NO_SUCH_FILE),
             refused(b"missing.bin")]),
    Ordered("a data file that can't be opened in the data folder",
            {"auto.txt": GOOD + b"local dload missing.bin 80000000\n",
             "d": DIRECTORY, "d/data.bin": DATA},
            ["--data-folder", "d", "auto.txt", "out.bin"],
            [(OUT, GOOD_LINE), (OUT, b"Processing: missing.bin "),
             (ERR, b"Error! Can't open data file!\n" + NO_SUCH_FILE),
             (ERR, b"Looked for: d/missing.bin\n"), refused(b"missing.bin")]),
    Ordered("a data file that is not declared",
            {"auto.txt": GOOD + b"local dload other.bin 80000000\n",
             "data.bin": DATA, "other.bin": DATA, "list": b"data.bin\n"},
            ["--declared", "list", "auto.txt", "out.bin"],
            [(OUT, GOOD_LINE), (OUT, b"Processing: other.bin "),
             (ERR, b"Error! Data file is not declared!\n"),
             refused(b"other.bin")]),
    Ordered("a data file that doesn't fit in RAM",
            {"auto.txt": GOOD + b"local dload big.bin 80000000\n",
             "data.bin": DATA, "big.bin": bytes(0x200001)},
            ["auto.txt", "out.bin"],
            [(OUT, GOOD_LINE), (OUT, processing(b"big.bin", 0x80000000, 0x200001)),
             (ERR, b"Error! Data file doesn't fit in RAM!\n"),
             refused(b"big.bin")]),
    Ordered("a data file past the limit",
            {"auto.txt": GOOD + b"local dload data.bin 80098001\n",
             "data.bin": DATA},
            ["--limit", "800a0000", "auto.txt", "out.bin"],
            [(OUT, GOOD_LINE), (OUT, processing(b"data.bin", 0x80098001, 0x8000)),
             (ERR, b"Limit: data.bin ends at 000a0001, 0x1 bytes past 000a0000\n"),
             (ERR, b"Error! Data file passes the limit!\n"),
             refused(b"data.bin")]),
    # No file has the output file's name before the run: the data file
    # becomes the output file as the run creates it.
    Ordered("a data file that is the output file",
            {"auto.txt": GOOD + b"local dload out.bin 80000000\n",
             "data.bin": DATA},
            ["auto.txt", "out.bin"],
            [(OUT, GOOD_LINE), (OUT, processing(b"out.bin", 0x80000000, 0)),
             (ERR, b"Error! Data file is the output file!\n"),
             refused(b"out.bin")]),
    Ordered("an overlap that is only reported",
            {"auto.txt": b"local dload a 80090000\nlocal dload b 80090004\n"
                         b"local dload a 80090010\n",
             "a": A, "b": B},
            ["--overlap", "warn", "auto.txt", "out.bin"],
            [(OUT, processing(b"a", 0x80090000, 8)),
             (OUT, processing(b"b", 0x80090004, 8)),
             (ERR, b"Overlap: b overwrites a from 00090004 to 00090008 "
                   b"(4 of 4 bytes differ)\n"),
             (OUT, processing(b"a", 0x80090010, 8)),
             (OUT, grabbing(0x90000, 0x90018))],
            status=0, output=A[:4] + B + bytes(4) + A),
    Ordered("an overlap that is refused",
            {"auto.txt": b"local dload a 80090000\nlocal dload b 80090004\n",
             "a": A, "b": B},
            ["--overlap", "error", "auto.txt", "out.bin"],
            [(OUT, processing(b"a", 0x80090000, 8)),
             (OUT, processing(b"b", 0x80090004, 8)),
             (ERR, b"Overlap: b overwrites a from 00090004 to 00090008 "
                   b"(4 of 4 bytes differ)\n"),
             (ERR, b"Data files overlap!\n")]),
    # A quiet line stands whole after the reports of the load it refuses.
    Ordered("a quiet overlap that is refused",
            {"auto.txt": b"local dload a 80090000\nlocal dload b 80090004\n",
             "a": A, "b": B},
            ["--quiet", "--overlap", "error", "auto.txt", "out.bin"],
            [(ERR, b"Overlap: b overwrites a from 00090004 to 00090008 "
                   b"(4 of 4 bytes differ)\n"),
             (ERR, b"Data files overlap!\n"),
             (OUT, processing(b"b", 0x80090004, 8))]),
    Ordered("a map that would replace the auto file",
            {"auto.txt": GOOD, "data.bin": DATA},
            ["--map", "auto.txt", "auto.txt", "out.bin"],
            [(OUT, GOOD_LINE),
             (ERR, b"Map file would replace a file of the run!\n")]),
    Ordered("a grab start past the largest end",
            {"auto.txt": GOOD, "data.bin": DATA},
            ["auto.txt", "out.bin", "80098001"],
            [(OUT, GOOD_LINE), (OUT, grabbing(0x98001, 0x98000)),
             (ERR, b"Grab start address is beyond the largest referenced "
                   b"address!\n")]),
    # The line that names a mistaken option comes before the usage.
    Ordered("an unknown option", {}, ["--bogus", "auto.txt", "out.bin"],
            [(ERR, b"Unknown option: --bogus\n"), (OUT, usage())], output=None),
    Ordered("an option without its value", {}, ["--depfile"],
            [(ERR, b"Option --depfile needs a value\n"), (OUT, usage())],
            output=None),
    Ordered("a value the option doesn't take", {},
            ["--fill", "zz", "auto.txt", "out.bin"],
            [(ERR, b"Option --fill can't take 'zz'\n"), (OUT, usage())],
            output=None),
    # The output file would replace a file the run reads: refused before it
    # is made.
    Ordered("the output file by a data file's name",
            {"auto.txt": GOOD + b"local dload out.bin 80090000\n", "data.bin": DATA,
             "out.bin": b"a data file"},
            ["auto.txt", "out.bin"],
            [(OUT, b"Processing: out.bin "),
             (ERR, b"Error! Data file is the output file!\n"), refused(b"out.bin")],
            output=b"a data file"),
    Ordered("the output file by the auto file's name", {"auto.txt": GOOD},
            ["auto.txt", "auto.txt"],
            [(ERR, b"Error! Output file is the auto file!\n")], output=None),
    Ordered("an option after the file names", {},
            ["auto.txt", "out.bin", "--summary"],
            [(ERR, b"Option --summary must come before the file names\n"),
             (OUT, usage())], output=None),
]

if not settings.windows:
    CASES.append(Ordered(
        "a data file that can't be read",
        {"auto.txt": GOOD + b"local dload lone 80000000\n", "data.bin": DATA,
         "lone": LONE_FIFO},
        ["auto.txt", "out.bin"],
        [(OUT, GOOD_LINE), (OUT, processing(b"lone", 0x80000000, 0)),
         (ERR, b"Error! Can't read data file!\n"), refused(b"lone")]))


class OnePipe(Case):
    def test_both_streams_in_the_order_of_the_writes(self):
        for case in CASES:
            with self.subTest(case.what):
                self.run_case(case.files, case.args,
                              Outcome(stdout=one_pipe(case.writes),
                                      status=case.status, output=case.output),
                              Conditions(one_pipe=True))
