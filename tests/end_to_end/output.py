"""The output file and its rule: whole or empty. An existing output file is
truncated; one that can't be written, or whose close or identity fails, is left
empty, and an earlier dependency file stays as it was."""

import collections
import os
import tempfile
import unittest

from harness import (Case, Conditions, DATA, DIRECTORY, Link, Outcome, PROG, Run,
                     TYPICAL_AUTO, TYPICAL_FILES, TYPICAL_LINES, console, failing,
                     grabbing, settings, traced)

IS_AUTO = b"Error! Output file is the auto file!\n"
IS_DATA = b"Error! Data file is the output file!\n"


class Output(Case):
    def test_the_output_file_never_replaces_a_file_the_run_reads(self):
        # Checked before the output file is made, by the file its name leads
        # to, whatever the name: every file is left as it was. A data file
        # is named by the first directive that loads it, as it is opened.
        twice = TYPICAL_AUTO + b"local dload data.bin 80098000\r\n"
        cases = [
            ("the auto file by its name", {}, [], "auto.txt", b"", IS_AUTO),
            ("the auto file by another path", {"sub": DIRECTORY}, [],
             "sub/../auto.txt", b"", IS_AUTO),
            ("a data file by its name", {"auto.txt": twice}, [], "data.bin",
             b"Processing: data.bin -->data.bin<--\n", IS_DATA),
            ("a data file by another path", {}, [], "./prog.bin",
             b"Processing: prog.bin -->prog.bin<--\n", IS_DATA),
            ("a data file in the data folder",
             {"fw": DIRECTORY, "fw/prog.bin": PROG, "fw/data.bin": DATA},
             ["--data-folder", "fw"], "fw/data.bin",
             b"Processing: data.bin -->data.bin<--\n", IS_DATA),
        ]
        if not settings.windows:
            cases += [
                ("the auto file through a symbolic link",
                 {"link": Link("auto.txt", True)}, [], "link", b"", IS_AUTO),
                ("the auto file through a hard link",
                 {"alias": Link("auto.txt", False)}, [], "alias", b"", IS_AUTO),
                ("a data file through a symbolic link",
                 {"link": Link("data.bin", True)}, [], "link",
                 b"Processing: data.bin -->data.bin<--\n", IS_DATA),
                ("a data file through a hard link",
                 {"alias": Link("prog.bin", False)}, [], "alias",
                 b"Processing: prog.bin -->prog.bin<--\n", IS_DATA),
                ("a data file of the data folder through a linked folder",
                 {"fw": DIRECTORY, "fw/prog.bin": PROG, "fw/data.bin": DATA,
                  "here": Link("fw", True)},
                 ["--data-folder", "here"], "fw/prog.bin",
                 b"Processing: prog.bin -->prog.bin<--\n", IS_DATA),
            ]
        for what, more, options, name, stdout, stderr in cases:
            with self.subTest(what):
                files = dict(TYPICAL_FILES, **more)
                # A link reads as what it leads to.
                read = {file: files[content.target] if isinstance(content, Link)
                        else content for file, content in files.items()}
                kept = {file: content for file, content in read.items()
                        if content is not DIRECTORY}
                self.run_case(files, options + ["auto.txt", name], Outcome(
                    stdout=stdout, stderr=stderr, status=1, output_name="auto.txt",
                    output=kept.pop("auto.txt"), others=kept))

    def test_a_file_by_a_data_files_name_that_the_run_doesnt_read(self):
        # In the working directory, where --data-folder sends no data file.
        files = dict(TYPICAL_FILES, **{"fw": DIRECTORY, "fw/prog.bin": PROG,
                                       "fw/data.bin": DATA})
        self.run_case(files, ["--data-folder", "fw", "auto.txt", "data.bin"],
                      Outcome(stdout=TYPICAL_LINES + grabbing(0x90000, 0x98000),
                              output=DATA, output_name="data.bin",
                              others={"fw/data.bin": DATA}))

    def test_existing_output_file_is_truncated(self):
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
