"""The tool's answers to build systems that want the inputs declared:
--list-inputs, which names the data files without loading them;
--inputs, the files a run read, one a line; --declared, which refuses a
data file that the build system didn't declare; and --unused-inputs, the
declared files that the run didn't read."""

import dataclasses

from harness import (Case, Conditions, DATA, DIRECTORY, NO_SUCH_FILE, Outcome,
                     PROG, TYPICAL_AUTO, TYPICAL_FILES, TYPICAL_LINES, grabbing,
                     settings, usage)

RUN = TYPICAL_LINES + grabbing(0x90000, 0x98000)
REFUSED_DIRECTORY = (b": Permission denied\n" if settings.windows
                     else b": Is a directory\n")


@dataclasses.dataclass(frozen=True)
class ListCase:
    """`--list-inputs` and `args` in a folder of `files`: what it prints."""
    what: str
    files: dict
    args: list
    stdout: bytes = b""
    stderr: bytes = b""
    status: int = 0


def loads(*names):
    """An auto file that loads each of `names`, amid other text."""
    return b"echo first\r\n" + b"".join(
        b"local dload %s 8009%04x\r\n" % (name, i) for i, name in enumerate(names))


def not_with_listing(option):
    return b"Option %s can't be used with --list-inputs\n" % option.encode()


class ListInputs(Case):
    def test_listing(self):
        # No data file is opened, so none need be there, and none is made.
        many = loads(b"prog.bin", b"sub/data.bin", b"prog.bin", b"/abs/x.bin",
                     b"missing.bin", b"sub/data.bin")
        unlistable = b"Error! Data file name can't be listed!\n"
        cases = [
            ListCase("the typical auto file", TYPICAL_FILES, ["auto.txt"],
                     b"prog.bin\ndata.bin\n"),
            ListCase("in directive order, each once, missing files too",
                     {"a.auto": many}, ["a.auto"],
                     b"prog.bin\nsub/data.bin\n/abs/x.bin\nmissing.bin\n"),
            ListCase("relative names in the data folder",
                     {"a.auto": many}, ["--data-folder", "d/e", "a.auto"],
                     b"d/e/prog.bin\nd/e/sub/data.bin\n/abs/x.bin\n"
                     b"d/e/missing.bin\n"),
            ListCase("the data folder after --list-inputs",
                     {"a.auto": many}, ["--list-inputs", "--data-folder", "..",
                                        "a.auto"],
                     b"../prog.bin\n../sub/data.bin\n/abs/x.bin\n../missing.bin\n"),
            ListCase("blanks and other bytes stand as they are",
                     {"a.auto": b"local dload a#$%\x01b\tc 80090000 x"},
                     ["a.auto"], b"a#$%\x01b\tc\n"),
            ListCase("no directive", {"a.auto": b"echo nothing\n"}, ["a.auto"]),
            ListCase("a name after --", {"--a": loads(b"x")}, ["--", "--a"], b"x\n"),
            ListCase("an auto file that isn't there", {}, ["none.auto"],
                     stderr=b"Can't open auto file!\n" + NO_SUCH_FILE, status=1),
            ListCase("an auto file that is a directory", {"d": DIRECTORY}, ["d"],
                     stderr=(b"Can't open auto file!\n" if settings.windows
                             else b"Can't read auto file!\n") + REFUSED_DIRECTORY,
                     status=1),
            ListCase("an empty name, after good ones",
                     {"a.auto": loads(b"prog.bin") + b"local dload  80090000\n"},
                     ["a.auto"], stderr=unlistable + b"--><--\n", status=1),
            ListCase("a name with a line feed",
                     {"a.auto": loads(b"prog.bin", b"a\nb", b"c\rd")}, ["a.auto"],
                     stderr=unlistable + b"-->a\nb<--\n", status=1),
            ListCase("a name with a carriage return",
                     {"a.auto": loads(b"c\rd")}, ["--data-folder", "f", "a.auto"],
                     stderr=unlistable + b"-->c\rd<--\n", status=1),
            ListCase("no argument", {}, [], usage(), status=1),
            ListCase("two arguments", TYPICAL_FILES, ["auto.txt", "out.bin"],
                     usage(), status=1),
            ListCase("an unknown option", TYPICAL_FILES, ["--bogus", "auto.txt"],
                     usage(), b"Unknown option: --bogus\n", status=1),
        ]
        if not settings.windows:
            # A folder with a line end leaves no relative name listable;
            # the name shown is the auto file's.
            cases.append(ListCase("a data folder with a line feed", TYPICAL_FILES,
                                  ["--data-folder", "a\nb", "auto.txt"],
                                  stderr=unlistable + b"-->prog.bin<--\n", status=1))
        for option, value in (("--depfile", "out.d"), ("--map", "out.json"),
                              ("--overlap", "warn"), ("--fill", "ff"),
                              ("--limit", "90000"), ("--summary", None),
                              ("--inputs", "in"), ("--declared", "auto.txt"),
                              ("--unused-inputs", "un"), ("--prefix-map", "a=b"),
                              ("--quiet", None), ("--crc32", None),
                              ("--crc32-at", "90000"), ("--hex", "out.hex"),
                              ("--hex-base", "0")):
            given = [option] + ([value] if value else [])
            cases.append(ListCase("%s before it" % option, TYPICAL_FILES,
                                  given + ["--list-inputs", "auto.txt"], usage(),
                                  not_with_listing(option), 1))
            cases.append(ListCase("%s after it" % option, TYPICAL_FILES,
                                  ["--list-inputs"] + given + ["auto.txt"], usage(),
                                  not_with_listing(option), 1))
        for case in cases:
            with self.subTest(case.what):
                args = case.args
                if "--list-inputs" not in args:
                    args = ["--list-inputs"] + args
                # The list's lines end in a line feed alone on Windows too;
                # the usage text is a console's.
                self.run_case(case.files, args, Outcome(
                    stdout=case.stdout, stderr=case.stderr, status=case.status,
                    stdout_as_is=case.status == 0))

    def test_a_list_that_cant_be_written(self):
        if settings.windows:
            self.skipTest("/dev/full is a POSIX device")
        self.run_case(TYPICAL_FILES, ["--list-inputs", "auto.txt"], Outcome(
            stderr=b"Can't write standard output!\n: No space left on device\n",
            status=1), Conditions(stdout="/dev/full"))


@dataclasses.dataclass(frozen=True)
class SideCase:
    """A run with `args`: what it shows, the output file it leaves and the
    content of `others` then."""
    what: str
    files: dict
    args: list
    stdout: bytes = RUN
    stderr: bytes = b""
    status: int = 0
    output: bytes = DATA
    others: dict = dataclasses.field(default_factory=dict)


def check(case_runner, cases):
    for case in cases:
        with case_runner.subTest(case.what):
            case_runner.run_case(case.files, case.args, Outcome(
                stdout=case.stdout, stderr=case.stderr, status=case.status,
                output=case.output, others=case.others))


TYPICAL_INPUTS = b"auto.txt\nprog.bin\ndata.bin\n"
MISSING = dict(TYPICAL_FILES, **{"auto.txt": TYPICAL_AUTO.replace(
    b"data.bin", b"nothere.bin")})
MISSING_LINES = (TYPICAL_LINES[:TYPICAL_LINES.index(b"Processing: data.bin")] +
                 b"Processing: nothere.bin -->nothere.bin<--\n")


class InputsFile(Case):
    def test_inputs_file(self):
        cant_write = b"Can't write inputs file!\n"
        replace = b"Inputs file would replace a file of the run!\n"
        again = {"auto.txt": loads(b"data.bin", b"sub/x.bin", b"data.bin",
                                   b"auto.txt"),
                 "data.bin": DATA, "sub": DIRECTORY, "sub/x.bin": b"x"}
        again_lines = (b"Processing: data.bin   Address: 0x80090000 Len:0x8000\n"
                       b"Processing: sub/x.bin   Address: 0x80090001 Len:0x1\n"
                       b"Processing: data.bin   Address: 0x80090002 Len:0x8000\n"
                       b"Processing: auto.txt   Address: 0x80090003 Len:0x%x\n"
                       % len(again["auto.txt"]) + grabbing(0x90000, 0x98002))
        again_image = bytearray(0x8002)
        again_image[0:0x8000] = DATA
        again_image[1] = ord("x")
        again_image[2:0x8002] = DATA
        again_image[3:3 + len(again["auto.txt"])] = again["auto.txt"]
        cases = [
            SideCase("typical", TYPICAL_FILES, ["auto.txt", "out.bin"],
                     others={"in": TYPICAL_INPUTS}),
            SideCase("an earlier one replaced", dict(TYPICAL_FILES, **{"in": b"old"}),
                     ["auto.txt", "out.bin"], others={"in": TYPICAL_INPUTS}),
            SideCase("each once, in load order, the auto file first", again,
                     ["auto.txt", "out.bin"], again_lines, output=bytes(again_image),
                     others={"in": b"auto.txt\ndata.bin\nsub/x.bin\n"}),
            SideCase("the data files as opened, the auto file as given",
                     dict(TYPICAL_FILES, d=DIRECTORY, **{"d/prog.bin": PROG,
                                                          "d/data.bin": DATA}),
                     ["--data-folder", "d", "./auto.txt", "out.bin"],
                     others={"in": b"./auto.txt\nd/prog.bin\nd/data.bin\n"}),
            SideCase("beside the dependency file",
                     TYPICAL_FILES, ["--depfile", "out.d", "auto.txt", "out.bin"],
                     others={"in": TYPICAL_INPUTS,
                             "out.d": b"out.bin: auto.txt prog.bin data.bin\n\n"
                                      b"auto.txt:\n\nprog.bin:\n\ndata.bin:\n"}),
            SideCase("a failed load keeps an earlier one",
                     dict(MISSING, **{"in": b"old"}), ["auto.txt", "out.bin"],
                     MISSING_LINES, b"Error! Can't open data file!\n" + NO_SUCH_FILE,
                     1, b"", {"in": b"old"}),
            SideCase("one that can't be created",
                     dict(TYPICAL_FILES, **{"out.bin": b"keep"}),
                     ["auto.txt", "out.bin"], b"", cant_write + NO_SUCH_FILE, 1,
                     b"keep", {"in": None}),
            SideCase("one whose place is a directory",
                     dict(TYPICAL_FILES, **{"in": DIRECTORY, "out.bin": b"keep"}),
                     ["auto.txt", "out.bin"], b"", cant_write + b": Is a directory\n",
                     1, b"keep"),
            SideCase("one that is the auto file", TYPICAL_FILES,
                     ["auto.txt", "out.bin"], TYPICAL_LINES, replace, 1, b"",
                     {"auto.txt": TYPICAL_AUTO}),
            SideCase("one that is a data file", TYPICAL_FILES,
                     ["auto.txt", "out.bin"], TYPICAL_LINES, replace, 1, b"",
                     {"prog.bin": PROG}),
            SideCase("one that is the output file", TYPICAL_FILES,
                     ["auto.txt", "./out.bin"], TYPICAL_LINES, replace, 1, b""),
            SideCase("one that is the dependency file", TYPICAL_FILES,
                     ["--depfile", "in", "auto.txt", "out.bin"], TYPICAL_LINES,
                     replace, 1, b"", {"in": None}),
            SideCase("one that is the map", dict(TYPICAL_FILES, **{"in": b"old"}),
                     ["--map", "in", "auto.txt", "out.bin"], TYPICAL_LINES,
                     replace, 1, b"", {"in": b"old"}),
        ]
        # Where the inputs file goes, as --inputs gives it.
        names = {"one that can't be created": "nowhere/in",
                 "one that is the auto file": "auto.txt",
                 "one that is a data file": "./prog.bin",
                 "one that is the output file": "out.bin"}
        cases = [dataclasses.replace(case, args=["--inputs", names.get(case.what, "in")]
                                     + case.args) for case in cases]
        if not settings.windows:
            # Windows won't have a line end in a name. A name that can't
            # stand on a line fails the run as a write that fails does.
            for what, name in (("a line feed", b"a\nb"), ("a carriage return", b"a\rb")):
                cases.append(SideCase(
                    "a data file's name with %s" % what,
                    {"auto.txt": b"local dload %s 80090000\n" % name,
                     name.decode(): DATA, "in": b"old"},
                    ["--inputs", "in", "auto.txt", "out.bin"],
                    b"Processing: %s   Address: 0x80090000 Len:0x8000\n" % name +
                    grabbing(0x90000, 0x98000),
                    cant_write + b": Invalid argument\n", 1, b"", {"in": b"old"}))
            cases.append(SideCase(
                "the auto file's name with a line feed",
                {"a\nb": TYPICAL_AUTO, "prog.bin": PROG, "data.bin": DATA},
                ["--inputs", "in", "a\nb", "out.bin"], RUN,
                cant_write + b": Invalid argument\n", 1, b"", {"in": None}))
        check(self, cases)


class Declared(Case):
    def test_declared_list(self):
        undeclared = b"Error! Data file is not declared!\n"
        cant_read = b"Can't read declared list!\n"
        cant_write = b"Can't write unused inputs file!\n"
        replace = b"Unused inputs file would replace a file of the run!\n"
        refused = (TYPICAL_LINES[:TYPICAL_LINES.index(b"Processing: data.bin")] +
                   b"Processing: data.bin -->data.bin<--\n")
        with_unused = dict(TYPICAL_FILES, **{"un": b"old"})
        cases = [
            SideCase("every data file declared, with line feeds",
                     dict(TYPICAL_FILES, list=b"prog.bin\ndata.bin\n"),
                     ["--declared", "list", "auto.txt", "out.bin"]),
            SideCase("CR LF lines, the last without its end",
                     dict(TYPICAL_FILES, list=b"data.bin\r\nprog.bin"),
                     ["--declared", "list", "auto.txt", "out.bin"]),
            SideCase("the unused inputs, in the list's order",
                     dict(with_unused, list=b"z.bin\r\nprog.bin\nauto.txt\n"
                                            b"\ndata.bin\nsub/a.bin\r\n"),
                     ["--declared", "list", "--unused-inputs", "un",
                      "auto.txt", "out.bin"], others={"un": b"z.bin\n\nsub/a.bin\n"}),
            SideCase("none unused: an empty file",
                     dict(with_unused, list=b"prog.bin\ndata.bin\n"),
                     ["--unused-inputs", "un", "--declared", "list",
                      "auto.txt", "out.bin"], others={"un": b""}),
            SideCase("the data folder's names, as opened",
                     dict(TYPICAL_FILES, d=DIRECTORY, **{
                         "d/prog.bin": PROG, "d/data.bin": DATA,
                         "list": b"d/data.bin\nprog.bin\nd/prog.bin\n"}),
                     ["--data-folder", "d", "--declared", "list",
                      "--unused-inputs", "un", "auto.txt", "out.bin"],
                     others={"un": b"prog.bin\n"}),
            SideCase("a data file not declared",
                     dict(with_unused, list=b"prog.bin\nauto.txt\n"),
                     ["--declared", "list", "--unused-inputs", "un",
                      "auto.txt", "out.bin"], refused, undeclared, 1, b"",
                     {"un": b"old"}),
            SideCase("a name that differs in a byte",
                     dict(TYPICAL_FILES, list=b"prog.bin\n./data.bin\nData.bin\n"
                                              b"data.bin \ndata.bin\r\r\n"),
                     ["--declared", "list", "auto.txt", "out.bin"], refused,
                     undeclared, 1, b""),
            SideCase("an empty list",
                     dict(TYPICAL_FILES, list=b""),
                     ["--declared", "list", "auto.txt", "out.bin"],
                     b"Processing: prog.bin -->prog.bin<--\n", undeclared, 1, b""),
            SideCase("a declared file that isn't there",
                     dict(MISSING, list=b"prog.bin\nnothere.bin\n"),
                     ["--declared", "list", "auto.txt", "out.bin"],
                     MISSING_LINES, b"Error! Can't open data file!\n" + NO_SUCH_FILE,
                     1, b""),
            SideCase("a list that isn't there", with_unused,
                     ["--declared", "list", "--unused-inputs", "un",
                      "auto.txt", "out.bin"], b"", cant_read + NO_SUCH_FILE, 1, None,
                     {"un": b"old"}),
            SideCase("a list that is a directory", dict(TYPICAL_FILES, list=DIRECTORY),
                     ["--declared", "list", "auto.txt", "out.bin"], b"",
                     (b"Can't read declared list!\n" + REFUSED_DIRECTORY), 1, None),
            SideCase("the auto file's errors first", {},
                     ["--declared", "list", "auto.txt", "out.bin"], b"",
                     b"Can't open auto file!\n" + NO_SUCH_FILE, 1, None),
            SideCase("unused inputs that can't be created",
                     dict(TYPICAL_FILES, list=b"prog.bin\ndata.bin\n"),
                     ["--declared", "list", "--unused-inputs", "nowhere/un",
                      "auto.txt", "out.bin"], b"", cant_write + NO_SUCH_FILE, 1, None),
            SideCase("unused inputs in place of the list",
                     dict(TYPICAL_FILES, list=b"prog.bin\ndata.bin\n"),
                     ["--declared", "list", "--unused-inputs", "./list",
                      "auto.txt", "out.bin"], TYPICAL_LINES, replace, 1, b"",
                     {"list": b"prog.bin\ndata.bin\n"}),
            SideCase("unused inputs in place of the inputs file",
                     dict(TYPICAL_FILES, list=b"prog.bin\ndata.bin\n"),
                     ["--declared", "list", "--inputs", "in", "--unused-inputs",
                      "in", "auto.txt", "out.bin"], TYPICAL_LINES, replace, 1, b"",
                     {"in": None}),
            SideCase("unused inputs without a declared list", TYPICAL_FILES,
                     ["--unused-inputs", "un", "auto.txt", "out.bin"], usage(),
                     b"Option --unused-inputs needs --declared\n", 1, None,
                     {"un": None}),
            SideCase("unused inputs without a declared list or arguments", {},
                     ["--unused-inputs", "un"], usage(),
                     b"Option --unused-inputs needs --declared\n", 1, None),
        ]
        check(self, cases)
