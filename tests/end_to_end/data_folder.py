"""Data files found in another folder (--data-folder DIR): a relative name
is opened as DIR/NAME, an absolute one as it is; the console, the overlap
lines and the map keep the names as the auto file gives them, and the
dependency file names the files as they were opened, as does the line that
follows the reason when one can't be opened or read. The auto file, the
output file and the side files stay in the working directory."""

import collections
import dataclasses
import os
import tempfile
import unittest

from harness import (Case, DIRECTORY, NO_SUCH_FILE, Outcome, grabbing,
                     settings)

A = b"A" * 8
B = b"B" * 4


def processing(name, address, length):
    return b"Processing: %s   Address: 0x%08x Len:0x%x\n" % (name, address, length)


def rules(*names):
    """The dependency file of out.bin with the prerequisites `names`."""
    return (b"out.bin: " + b" ".join(names) + b"\n" +
            b"".join(b"\n%s:\n" % name for name in names))


@dataclasses.dataclass(frozen=True)
class FolderCase:
    """A run on the auto file `auto` with `files`, the options `options`
    before auto.txt and out.bin, and what it shows and leaves."""
    what: str
    auto: bytes
    files: dict
    options: list
    outcome: Outcome


class DataFolder(Case):
    def setUp(self):
        # A folder by an absolute name, for the names that are absolute.
        elsewhere = tempfile.TemporaryDirectory()
        self.addCleanup(elsewhere.cleanup)
        self.elsewhere = os.path.realpath(elsewhere.name)
        with open(os.path.join(self.elsewhere, "a.bin"), "wb") as f:
            f.write(A)

    def test_where_each_name_is_found(self):
        absolute = os.path.join(self.elsewhere, "a.bin").encode()
        two = b"local dload a.bin 80090000\r\nlocal dload sub/b.bin 80090010\r\n"
        lines = (processing(b"a.bin", 0x80090000, 8) +
                 processing(b"sub/b.bin", 0x80090010, 4))
        fw = {"fw": DIRECTORY, "fw/a.bin": A, "fw/sub": DIRECTORY,
              "fw/sub/b.bin": B}
        # Files by the same names in the working directory, which the folder's
        # must win over.
        decoys = {"a.bin": b"a" * 8, "sub": DIRECTORY, "sub/b.bin": b"b" * 4}
        two_image = A + bytes(8) + B
        cases = [
            FolderCase("relative names in the folder", two, dict(fw, **decoys),
                       ["--data-folder", "fw"], Outcome(
                           stdout=lines + grabbing(0x90000, 0x90014),
                           output=two_image,
                           others={"out.d": rules(b"auto.txt", b"fw/a.bin",
                                                  b"fw/sub/b.bin")})),
            FolderCase("the folder as given, then one slash", two, fw,
                       ["--data-folder", "fw/"], Outcome(
                           stdout=lines + grabbing(0x90000, 0x90014),
                           output=two_image,
                           others={"out.d": rules(b"auto.txt", b"fw//a.bin",
                                                  b"fw//sub/b.bin")})),
            FolderCase("a folder that climbs", two,
                       dict(decoys, **{"fw": DIRECTORY}),
                       ["--data-folder", "fw/.."], Outcome(
                           stdout=lines + grabbing(0x90000, 0x90014),
                           output=b"a" * 8 + bytes(8) + b"b" * 4,
                           others={"out.d": rules(b"auto.txt", b"fw/../a.bin",
                                                  b"fw/../sub/b.bin")})),
            FolderCase("an absolute folder",
                       b"local dload a.bin 80090000\r\n", {},
                       ["--data-folder", self.elsewhere], Outcome(
                           stdout=processing(b"a.bin", 0x80090000, 8) +
                           grabbing(0x90000, 0x90008),
                           output=A,
                           others={"out.d": rules(b"auto.txt", absolute)})),
            FolderCase("an absolute name as it is",
                       b"local dload %s 80090000\r\n"
                       b"local dload sub/b.bin 80090010\r\n" % absolute, fw,
                       ["--data-folder", "fw"], Outcome(
                           stdout=processing(absolute, 0x80090000, 8) +
                           processing(b"sub/b.bin", 0x80090010, 4) +
                           grabbing(0x90000, 0x90014),
                           output=two_image,
                           others={"out.d": rules(b"auto.txt", absolute,
                                                  b"fw/sub/b.bin")})),
            FolderCase("the later folder stands", two, dict(fw, **decoys),
                       ["--data-folder", "nowhere", "--data-folder", "fw"],
                       Outcome(stdout=lines + grabbing(0x90000, 0x90014),
                               output=two_image,
                               others={"out.d": rules(b"auto.txt", b"fw/a.bin",
                                                      b"fw/sub/b.bin")})),
            FolderCase("a file missing from the folder", two, decoys,
                       ["--data-folder", "fw"], Outcome(
                           stdout=b"Processing: a.bin -->a.bin<--\n",
                           stderr=b"Error! Can't open data file!\n" + NO_SUCH_FILE +
                           b"Looked for: fw/a.bin\n",
                           status=1, output=b"", others={"out.d": None})),
            FolderCase("a folder that the dependency file escapes",
                       b"local dload a.bin 80090000\r\n",
                       {"my fw": DIRECTORY, "my fw/a.bin": A},
                       ["--data-folder", "my fw"], Outcome(
                           stdout=processing(b"a.bin", 0x80090000, 8) +
                           grabbing(0x90000, 0x90008),
                           output=A,
                           others={"out.d": rules(b"auto.txt", b"my\\ fw/a.bin")})),
        ]
        if not settings.windows:
            # Windows won't have a ';' in a name that wine can map back.
            cases.append(FolderCase(
                "a folder that the dependency file refuses",
                b"local dload a.bin 80090000\r\n",
                {"fw;1": DIRECTORY, "fw;1/a.bin": A},
                ["--data-folder", "fw;1"], Outcome(
                    stdout=processing(b"a.bin", 0x80090000, 8) +
                    grabbing(0x90000, 0x90008),
                    stderr=b"Can't write dependency file!\n: Invalid argument\n",
                    status=1, output=b"", others={"out.d": None})))
        for case in cases:
            with self.subTest(case.what):
                files = dict(case.files, **{"auto.txt": case.auto})
                self.run_case(files, case.options + [
                    "--depfile", "out.d", "auto.txt", "out.bin"], case.outcome)

    def test_a_file_that_cant_be_opened_or_read_names_where_it_was_looked_for(self):
        missing = os.path.join(self.elsewhere, "missing.bin").encode()
        with tempfile.TemporaryDirectory() as folder:
            directory_length = os.stat(folder).st_size
        if settings.windows:
            # Windows opens no directory as a file.
            directory_shown = b"Processing: a.bin "
            directory_reason = (b"Error! Can't open data file!\n"
                                b": Permission denied\n")
        else:
            directory_shown = processing(b"a.bin", 0x80090000, directory_length)
            directory_reason = b"Error! Can't read data file!\n"
        Refused = collections.namedtuple(
            "Refused", "what auto files options shown name stderr")
        a = b"local dload a.bin 80090000\r\n"
        cases = [
            Refused("missing from the folder", a, {"fw": DIRECTORY, "a.bin": A},
                    ["--data-folder", "fw"], b"Processing: a.bin ", b"a.bin",
                    b"Error! Can't open data file!\n" + NO_SUCH_FILE +
                    b"Looked for: fw/a.bin\n"),
            Refused("a folder that isn't there", a, {"a.bin": A},
                    ["--data-folder", "nosuch"], b"Processing: a.bin ", b"a.bin",
                    b"Error! Can't open data file!\n" + NO_SUCH_FILE +
                    b"Looked for: nosuch/a.bin\n"),
            Refused("missing, without a folder", a, {"fw": DIRECTORY}, [],
                    b"Processing: a.bin ", b"a.bin",
                    b"Error! Can't open data file!\n" + NO_SUCH_FILE),
            Refused("a directory in the folder", a,
                    {"fw": DIRECTORY, "fw/a.bin": DIRECTORY, "a.bin": A},
                    ["--data-folder", "fw"], directory_shown, b"a.bin",
                    directory_reason + b"Looked for: fw/a.bin\n"),
            Refused("a directory, without a folder", a, {"a.bin": DIRECTORY}, [],
                    directory_shown, b"a.bin", directory_reason),
            Refused("an absolute name, opened as it is",
                    b"local dload %s 80090000\r\n" % missing, {"fw": DIRECTORY},
                    ["--data-folder", "fw"], b"Processing: %s " % missing, missing,
                    b"Error! Can't open data file!\n" + NO_SUCH_FILE +
                    b"Looked for: %s\n" % missing),
            # Only a file that can't be opened or read is looked for.
            Refused("too big for the RAM in the folder",
                    b"local dload a.bin 801ffffc\r\n",
                    {"fw": DIRECTORY, "fw/a.bin": A},
                    ["--data-folder", "fw"],
                    processing(b"a.bin", 0x801ffffc, 8), b"a.bin",
                    b"Error! Data file doesn't fit in RAM!\n"),
        ]
        for case in cases:
            with self.subTest(case.what):
                files = dict(case.files, **{"auto.txt": case.auto})
                self.run_case(files, case.options + ["auto.txt", "out.bin"],
                              Outcome(stdout=case.shown + b"-->" + case.name +
                                      b"<--\n", stderr=case.stderr, status=1,
                                      output=b""))

    def test_the_auto_file_and_the_output_stay_in_the_working_folder(self):
        files = {"fw": DIRECTORY, "fw/a.bin": A,
                 "fw/auto.txt": b"local dload nothing.bin 80090000\r\n",
                 "auto.txt": b"local dload a.bin 80090000\r\n"}
        self.run_case(files, ["--data-folder", "fw", "auto.txt", "out.bin"],
                      Outcome(stdout=processing(b"a.bin", 0x80090000, 8) +
                              grabbing(0x90000, 0x90008),
                              output=A, others={"fw/out.bin": None}))

    def test_the_overlap_lines_and_the_map_keep_the_names_as_written(self):
        files = {"fw": DIRECTORY, "fw/a.bin": A, "fw/b.bin": B,
                 "auto.txt": b"local dload a.bin 80090000\r\n"
                             b"local dload b.bin 80090006\r\n"}
        the_map = (b'{\n  "map_version": 1,\n'
                   b'  "auto_file": "auto.txt",\n  "save_file": "out.bin",\n'
                   b'  "grab_start": 589824,\n  "largest_end": 589834,\n'
                   b'  "fill": 0,\n  "ram_used": 10,\n  "loads": [\n'
                   b'    {"name": "a.bin", "address": 2148073472, "start": 589824, "end": 589832},\n'
                   b'    {"name": "b.bin", "address": 2148073478, "start": 589830, "end": 589834}\n'
                   b'  ],\n  "section": [\n'
                   b'    {"start": 589824, "end": 589830, "load": 0},\n'
                   b'    {"start": 589830, "end": 589834, "load": 1}\n'
                   b'  ]\n}\n')
        self.run_case(files, ["--data-folder", "fw", "--overlap", "warn",
                              "--map", "m.json", "auto.txt", "out.bin"],
                      Outcome(stdout=processing(b"a.bin", 0x80090000, 8) +
                              processing(b"b.bin", 0x80090006, 4) +
                              grabbing(0x90000, 0x9000A),
                              stderr=b"Overlap: b.bin overwrites a.bin from "
                                     b"00090006 to 00090008 (2 of 2 bytes differ)\n",
                              output=A[:6] + B, others={"m.json": the_map}))

    @unittest.skipUnless(settings.windows, "Windows' second separator")
    def test_either_separator_on_windows(self):
        files = {"fw": DIRECTORY, "fw/sub": DIRECTORY, "fw/sub/b.bin": B,
                 "auto.txt": b"local dload sub\\b.bin 80090000\r\n"}
        for folder in ("fw", "fw\\sub\\.."):
            with self.subTest(folder=folder):
                self.run_case(files, ["--data-folder", folder, "--depfile",
                                      "out.d", "auto.txt", "out.bin"],
                              Outcome(stdout=processing(b"sub\\b.bin",
                                                        0x80090000, 4) +
                                      grabbing(0x90000, 0x90004),
                                      output=B,
                                      others={"out.d": rules(
                                          b"auto.txt",
                                          folder.encode() + b"/sub\\b.bin")}))
