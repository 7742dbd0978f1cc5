"""The output file and its rule: whole or empty. An existing output file is
cut; one that can't be written, or whose close or identity fails, is left
empty, and an earlier dependency file stays as it was."""

import collections
import os
import tempfile
import unittest

from harness import (Case, Conditions, DATA, Outcome, Run, TYPICAL_FILES,
                     TYPICAL_LINES, console, failing, grabbing, traced)


class Output(Case):
    def test_existing_output_file_is_cut(self):
        files = dict(TYPICAL_FILES, **{"out.bin": b"x" * 0x10000})
        self.run_case(files, ["auto.txt", "out.bin"], Outcome(
            stdout=TYPICAL_LINES + grabbing(0x90000, 0x98000), output=DATA))

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_output_that_cannot_be_written(self):
        # A large section fails as it is written; a small one waits in the
        # stream's buffer and fails as the file is closed.
        small = b"s" * 16
        cases = [(TYPICAL_FILES, TYPICAL_LINES + grabbing(0x90000, 0x98000)),
                 ({"auto.txt": b"local dload s.bin 80090000\n", "s.bin": small},
                  b"Processing: s.bin   Address: 0x80090000 Len:0x10\n" +
                  grabbing(0x90000, 0x90010))]
        # With a dependency file asked for, the run shows the same, and an
        # earlier dependency file stays as it was.
        for files, stdout in cases:
            for options in ([], ["--depfile", "out.d"]):
                with self.subTest(stdout=stdout, options=options):
                    with tempfile.TemporaryDirectory() as folder:
                        run = Run(folder, dict(files, **{"out.d": b"old"}),
                                  options + ["auto.txt", "/dev/full"])
                        self.assertEqual(run.stdout, console(stdout))
                        self.assertEqual(run.stderr, console(
                            b"Can't write output file!\n: No space left on device\n"))
                        self.assertEqual(run.status, 1)
                        self.assertEqual(run.read("out.d"), b"old")
                        self.assertEqual(sorted(os.listdir(folder)),
                                         sorted(set(files) | {"out.d"}))


@unittest.skipIf(traced(), traced())
class FailingCalls(Case):
    part = "traced"

    def test_failing_calls_on_the_output_file(self):
        args = ["auto.txt", "out.bin"]
        # The section is in the file when its close fails: the file is cut
        # back all the same.
        Failure = collections.namedtuple("Failure", "what calls stdout stderr")
        cases = [
            Failure("its identity", "%fstat", b"",
             b"Can't open output file!\n: Input/output error\n"),
            Failure("its close", "close", TYPICAL_LINES + grabbing(0x90000, 0x98000),
             b"Can't write output file!\n: Input/output error\n"),
        ]
        # An earlier dependency file stays as it was.
        files = dict(TYPICAL_FILES, **{"out.d": b"old"})
        for case in cases:
            for options in ([], ["--depfile", "out.d"]):
                with self.subTest(case.what, options=options):
                    prefix = failing(files, options + args, case.calls, "EIO")
                    self.run_case(files, options + args, Outcome(
                        stdout=case.stdout, stderr=case.stderr, status=1, output=b"",
                        others={"out.d": b"old"}), Conditions(prefix=prefix))
