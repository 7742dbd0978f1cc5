"""The command line: the usage text for a wrong count of arguments, the
options (--help, --version, --depfile's place, --), the line that names a
mistaken option, the report of a text that can't be written, and the
reports of an auto file or output file that can't be opened, with their
exit statuses."""

import dataclasses
import os
import tempfile
import unittest

from harness import (Case, Conditions, DATA, NO_SUCH_FILE, Outcome, Run,
                     TYPICAL_AUTO, TYPICAL_FILES, TYPICAL_LINES, console,
                     grabbing, help_text, usage, version_line)


@dataclasses.dataclass(frozen=True)
class OptionCase:
    """A command line; what it prints and its exit status; and the content
    that each name it may write must be left with (absent: none)."""
    args: list
    stdout: bytes
    status: int = 0
    left: dict = dataclasses.field(default_factory=dict)
    stderr: bytes = b""


class Messages(Case):
    def test_wrong_argument_count_prints_usage(self):
        for args in ([], ["auto.txt"], ["a", "b", "c", "d"],
                     ["a", "b", "c", "d", "e"]):
            with self.subTest(args=args):
                self.run_case({}, args, Outcome(stdout=usage(), status=1))

    def test_options(self):
        # Options come first; the first argument that isn't one, or "--",
        # ends them, and the count is of what follows.
        run = TYPICAL_LINES + grabbing(0x90000, 0x98000)
        cases = [
            OptionCase(["--help"], help_text()),
            OptionCase(["--help", "auto.txt", "out.bin"], help_text()),
            OptionCase(["--version"], version_line()),
            OptionCase(["--version", "--bogus"], version_line()),
            OptionCase(["--bogus"], usage(), status=1,
                       stderr=b"Unknown option: --bogus\n"),
            OptionCase(["--bogus", "auto.txt", "out.bin"], usage(), status=1,
                       stderr=b"Unknown option: --bogus\n"),
            OptionCase(["--depfile=d", "auto.txt", "out.bin"], usage(), status=1,
                       stderr=b"Unknown option: --depfile=d\n"),
            OptionCase(["--depfile"], usage(), status=1,
                       stderr=b"Option --depfile needs a value\n"),
            OptionCase(["--depfile", "d"], usage(), status=1),
            OptionCase(["--depfile", "d", "auto.txt"], usage(), status=1),
            OptionCase(["--depfile", "d", "auto.txt", "out.bin", "0", "x"],
                       usage(), status=1),
            OptionCase(["--"], usage(), status=1),
            OptionCase(["--", "auto.txt"], usage(), status=1),
            OptionCase(["--", "auto.txt", "out.bin"], run, left={"out.bin": DATA}),
            OptionCase(["--", "--auto", "--out"], run, left={"--out": DATA}),
            OptionCase(["--depfile", "d", "--", "--auto", "--out"], run,
                       left={"--out": DATA,
                             "d": b"--out: --auto prog.bin data.bin\n\n"
                                  b"--auto:\n\nprog.bin:\n\ndata.bin:\n"}),
            OptionCase(["-h"], help_text()),
            OptionCase(["-h", "auto.txt", "out.bin"], help_text()),
            OptionCase(["--depfile", "d", "-V", "auto.txt", "out.bin"],
                       version_line()),
            OptionCase(["--", "-h", "out.bin"], b"", status=1,
                       stderr=b"Can't open auto file!\n" + NO_SUCH_FILE),
            OptionCase(["auto.txt", "-h"], run, left={"-h": DATA}),
        ]
        files = dict(TYPICAL_FILES, **{"--auto": TYPICAL_AUTO})
        for case in cases:
            with self.subTest(args=case.args):
                # Each name the arguments give must be left as the case says.
                names = {name: case.left.get(name) for name in
                         ("out.bin", "d", "--out", "-h")}
                self.run_case(files, case.args, Outcome(
                    stdout=case.stdout, stderr=case.stderr, status=case.status,
                    output=names.pop("out.bin"), others=names))

    def test_a_mistaken_option_names_itself(self):
        # One line on the standard error, then the usage text; nothing is
        # made, not even the files that the good options before it name.
        cases = [
            (["--bogus", "auto.txt", "out.bin"], b"Unknown option: --bogus\n"),
            (["--Help"], b"Unknown option: --Help\n"),
            (["---", "auto.txt", "out.bin"], b"Unknown option: ---\n"),
            (["--map=m.json", "auto.txt", "out.bin"],
             b"Unknown option: --map=m.json\n"),
            (["--depfile", "d", "--bogus", "--help"], b"Unknown option: --bogus\n"),
            (["--depfile"], b"Option --depfile needs a value\n"),
            (["--map", "m.json", "--overlap"], b"Option --overlap needs a value\n"),
            (["--map"], b"Option --map needs a value\n"),
            (["--data-folder"], b"Option --data-folder needs a value\n"),
            (["--overlap", "Warn", "auto.txt", "out.bin"],
             b"Option --overlap can't take 'Warn'\n"),
            (["--overlap", "", "auto.txt", "out.bin"],
             b"Option --overlap can't take ''\n"),
            (["--overlap", "auto.txt", "out.bin"],
             b"Option --overlap can't take 'auto.txt'\n"),
            (["--depfile", "d", "--overlap", "--help", "auto.txt", "out.bin"],
             b"Option --overlap can't take '--help'\n"),
            (["--data-folder", "", "auto.txt", "out.bin"],
             b"Option --data-folder can't take ''\n"),
        ]
        for args, stderr in cases:
            with self.subTest(args=args):
                self.run_case(TYPICAL_FILES, args, Outcome(
                    stdout=usage(), stderr=stderr, status=1,
                    others={"d": None, "m.json": None}))

    def test_an_option_after_the_file_names_names_itself(self):
        # It was meant as an option, not as a name or a grab start: refused
        # as a mistaken option is, and an earlier output file stays as it
        # was. A name that begins with -- comes after --.
        earlier = b"an earlier image"
        files = dict(TYPICAL_FILES, **{"out.bin": earlier})
        cases = [
            (["auto.txt", "out.bin", "--summary"], b"--summary"),
            (["auto.txt", "--version"], b"--version"),
            (["auto.txt", "--help", "98000"], b"--help"),
            (["--map", "m.json", "auto.txt", "out.bin", "--depfile", "d"],
             b"--depfile"),
            (["auto.txt", "out.bin", "0", "--Fill", "ff"], b"--Fill"),
            (["auto.txt", "--out.bin"], b"--out.bin"),
        ]
        for args, option in cases:
            with self.subTest(args=args):
                self.run_case(files, args, Outcome(
                    stdout=usage(), status=1,
                    stderr=b"Option %s must come before the file names\n" % option,
                    output=earlier,
                    others={"d": None, "m.json": None, "--version": None,
                            "--help": None, "--out.bin": None}))
        for args, name in ((["--", "auto.txt", "--out.bin"], "--out.bin"),
                           (["auto.txt", "--9"], "--9"), (["auto.txt", "-"], "-")):
            with self.subTest(args=args):
                self.run_case(files, args, Outcome(
                    stdout=TYPICAL_LINES + grabbing(0x90000, 0x98000),
                    output=earlier, others={name: DATA}))

    def test_a_wrong_count_after_good_options_names_no_option(self):
        for args in (["--depfile", "d"], ["--data-folder", "fw", "auto.txt"],
                     ["--overlap", "warn", "a", "o", "0", "x"]):
            with self.subTest(args=args):
                self.run_case(TYPICAL_FILES, args, Outcome(
                    stdout=usage(), status=1, others={"d": None}))

    def test_an_empty_side_file_name_is_no_option_error(self):
        # It is a name: a file that can't be made, refused as such.
        for option in ("--depfile", "--map"):
            with self.subTest(option=option):
                with tempfile.TemporaryDirectory() as folder:
                    run = Run(folder, TYPICAL_FILES,
                              [option, "", "auto.txt", "out.bin"])
                self.assertNotIn(b"Option", run.stderr)
                self.assertNotIn(console(usage()), run.stdout)

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_standard_output_that_cannot_be_written(self):
        # A run that only prints a text fails when the text can't be
        # written; a grab's progress lines don't change its result.
        cant_write = b"Can't write standard output!\n: No space left on device\n"
        cases = [
            (["--help"], Outcome(stderr=cant_write, status=1)),
            (["--version"], Outcome(stderr=cant_write, status=1)),
            (["auto.txt", "out.bin"], Outcome(output=DATA)),
        ]
        for args, outcome in cases:
            with self.subTest(args=args):
                self.run_case(TYPICAL_FILES, args, outcome,
                              Conditions(stdout="/dev/full"))

    def test_command_line_failures(self):
        cases = [
            ({}, ["missing.txt", "out.bin"],
             b"Can't open auto file!\n" + NO_SUCH_FILE),
            ({"auto.txt": TYPICAL_AUTO}, ["auto.txt", "nowhere/out.bin"],
             b"Can't open output file!\n" + NO_SUCH_FILE),
        ]
        for files, args, stderr in cases:
            with self.subTest(args=args):
                self.run_case(files, args, Outcome(stderr=stderr, status=1))
