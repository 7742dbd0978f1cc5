"""The map of the image (--map): its JSON on the shipped example for each
kind of grab start, names escaped, and the map file's rule: created before
the output file, renamed into place only when the run succeeds, never in
place of a file of the run; and the map's schema, which the harness holds
every map of the suite to, against maps it must refuse."""

import dataclasses
import json

from harness import (Case, DIRECTORY, Link, NO_SUCH_FILE, Outcome,
                     example_files, grabbing, map_schema_errors, option_refused,
                     reference, schema_missing, settings)


EXAMPLE = example_files()
EXAMPLE_LINES = (b"Processing: prog.bin   Address: 0x80010000 Len:0x18\n"
                 b"Processing: data.bin   Address: 0x80090000 Len:0x21\n")
LOADS = (b'    {"name": "prog.bin", "address": 2147549184, "start": 65536, "end": 65560},\n'
         b'    {"name": "data.bin", "address": 2148073472, "start": 589824, "end": 589857}\n')


def example_map(grab_start, section, fill=0, limit=None):
    """The example's map with the section's runs, each (start, end, load),
    and the fill and limit that the options give."""
    runs = b",\n".join(b'    {"start": %d, "end": %d, "load": %s}' % (
        start, end, b"null" if load is None else b"%d" % load)
        for start, end, load in section)
    return (b'{\n  "map_version": 1,\n'
            b'  "auto_file": "demo.auto",\n  "save_file": "out.bin",\n'
            b'  "grab_start": %d,\n  "largest_end": 589857,\n'
            b'  "fill": %d,\n' % (grab_start, fill) +
            (b'  "limit": %d,\n' % limit if limit is not None else b"") +
            b'  "ram_used": 57,\n  "loads": [\n' +
            LOADS + b'  ],\n  "section": [' +
            (b"\n" + runs + b"\n  " if runs else b"") + b"]\n}\n")


def example_image(start):
    image = bytearray(0x90021)
    image[0x10000:0x10018] = EXAMPLE["prog.bin"]
    image[0x90000:0x90021] = EXAMPLE["data.bin"]
    return bytes(image[start:])


@dataclasses.dataclass(frozen=True)
class GrabStart:
    """A grab start given as `argument` (the command line's words), the
    offset it folds to, and the runs of the map's section from there."""
    what: str
    argument: list
    start: int
    section: list


@dataclasses.dataclass(frozen=True)
class FailedRun:
    """A run with `files` and `options` before the map's, `start` after the
    output file, that fails with `outcome`."""
    what: str
    files: dict
    options: list
    start: list
    outcome: Outcome


class Map(Case):
    def test_the_example_from_each_grab_start(self):
        cases = [
            GrabStart("the default, at the start of a load", [], 0x90000,
                      [(0x90000, 0x90021, 1)]),
            GrabStart("inside a load", ["80090010"], 0x90010,
                      [(0x90010, 0x90021, 1)]),
            GrabStart("before every load", ["0"], 0,
                      [(0, 0x10000, None), (0x10000, 0x10018, 0),
                       (0x10018, 0x90000, None), (0x90000, 0x90021, 1)]),
            GrabStart("at the largest end", ["c0090021"], 0x90021, []),
        ]
        for case in cases:
            with self.subTest(case.what):
                map_text = example_map(case.start, case.section)
                self.run_case(EXAMPLE, ["--map", "map.json", "demo.auto",
                                        "out.bin"] + case.argument, Outcome(
                    stdout=EXAMPLE_LINES + grabbing(case.start, 0x90021),
                    output=example_image(case.start),
                    others={"map.json": map_text}))

    def test_the_reference_shows_the_examples_map(self):
        shown = example_map(0x90000, [(0x90000, 0x90021, 1)]).replace(
            b"out.bin", b"../build/demo.img")
        self.assertIn(b"\n".join(b"    " + line if line else line
                                 for line in shown.split(b"\n")), reference())

    def test_a_run_that_fails_writes_no_map(self):
        # An earlier map stays as it was, and no new file is left behind.
        missing = dict(EXAMPLE, **{"demo.auto": EXAMPLE["demo.auto"].replace(
            b"data.bin", b"gone.bin"), "map.json": b"old"})
        overlapping = dict(EXAMPLE, **{"demo.auto": EXAMPLE["demo.auto"] +
                                       b"local dload data.bin 80090020\r\n",
                                       "map.json": b"old"})
        cases = [
            FailedRun("a grab start past the largest end",
             dict(EXAMPLE, **{"map.json": b"old"}), [], ["80090022"],
             Outcome(stdout=EXAMPLE_LINES + grabbing(0x90022, 0x90021),
                     stderr=b"Grab start address is beyond the largest "
                            b"referenced address!\n",
                     status=1, output=b"", others={"map.json": b"old"})),
            FailedRun("a data file missing", missing, [], [], Outcome(
                stdout=EXAMPLE_LINES[:EXAMPLE_LINES.index(b"Processing: data")] +
                b"Processing: gone.bin -->gone.bin<--\n",
                stderr=b"Error! Can't open data file!\n" + NO_SUCH_FILE,
                status=1, output=b"", others={"map.json": b"old"})),
            FailedRun("an overlap refused", overlapping, ["--overlap", "error"], [],
             Outcome(stdout=EXAMPLE_LINES +
                     b"Processing: data.bin   Address: 0x80090020 Len:0x21\n",
                     stderr=b"Overlap: data.bin overwrites data.bin from "
                            b"00090020 to 00090021 (1 of 1 bytes differ)\n"
                            b"Data files overlap!\n",
                     status=1, output=b"", others={"map.json": b"old"})),
            # The run stops before the output file is touched.
            FailedRun("a map in a missing folder",
             dict(EXAMPLE, **{"out.bin": b"keep"}), [], [], Outcome(
                 stderr=b"Can't write map file!\n" + NO_SUCH_FILE, status=1,
                 output=b"keep")),
            # Refused before the output file is touched.
            FailedRun("a map whose place is a directory",
             dict(EXAMPLE, **{"map.json": DIRECTORY, "out.bin": b"keep"}), [], [],
             Outcome(stderr=b"Can't write map file!\n: Is a directory\n",
                     status=1, output=b"keep")),
        ]
        for case in cases:
            with self.subTest(case.what):
                map_name = ("nowhere/map.json"
                            if case.what == "a map in a missing folder"
                            else "map.json")
                self.run_case(case.files, case.options + [
                    "--map", map_name, "demo.auto", "out.bin"] + case.start,
                    case.outcome)

    def test_a_map_never_replaces_a_file_of_the_run(self):
        # Refused once the loads are done, before the output file is
        # written; every file is left as it was, and no new one is left.
        refused = b"Map file would replace a file of the run!\n"
        run = EXAMPLE_LINES
        cases = [
            ("the output file", "out.bin", {}),
            ("the auto file", "demo.auto", {}),
            ("a data file", "prog.bin", {}),
            ("a data file by another path", "./sub/../data.bin", {}),
            ("the dependency file", "out.d", {"out.d": b"old"}),
            ("the dependency file before there is one", "out.d", {}),
            ("the dependency file by another path", "sub/../out.d", {}),
        ]
        if not settings.windows:
            cases += [("a data file by a hard link", "link",
                       {"link": Link("prog.bin", symbolic=False)}),
                      ("the dependency file through a linked folder",
                       "here/out.d", {"here": Link(".", symbolic=True)})]
        if not settings.windows:
            cases.append(("the dependency file's target, by a link to it", "real.d",
                          {"out.d": Link("real.d", symbolic=True), "real.d": b"old"}))
        for what, name, more in cases:
            with self.subTest(what):
                files = dict(EXAMPLE, sub=DIRECTORY, **more)
                self.run_case(files, ["--depfile", "out.d", "--map", name,
                                      "demo.auto", "out.bin"], Outcome(
                    stdout=run, stderr=refused, status=1, output=b"",
                    others=dict(EXAMPLE, **{
                        # A link reads as what it leads to.
                        side: b"old" if isinstance(more.get(side), Link)
                        else more.get(side) for side in ("out.d", "real.d")})))
        # The run's files are gathered for the map alone too.
        for what, name, more in cases:
            if "dependency file" in what:
                continue
            with self.subTest(what, depfile=False):
                files = dict(EXAMPLE, sub=DIRECTORY, **more)
                self.run_case(files, ["--map", name, "demo.auto", "out.bin"], Outcome(
                    stdout=run, stderr=refused, status=1, output=b"",
                    others=EXAMPLE))

    def test_names_escaped(self):
        # A name stands as the Processing line shows it, as valid UTF-8.
        if settings.windows:
            # Names there are in the system's code page, and can't hold a
            # quote or a control.
            name, shown = b"sub\\d.bin", b'"sub\\\\d.bin"'
            files = {"sub": DIRECTORY, "sub/d.bin": b"x"}
        else:
            name = b'q"b\\s\tn\xe9\xc3\xa9.bin'
            shown = b'"q\\"b\\\\s\\tn\xef\xbf\xbd\xc3\xa9.bin"'
            files = {name.decode("utf-8", "surrogateescape"): b"x"}
        files["a.auto"] = b"local dload " + name + b" 80090000\n"
        map_text = (b'{\n  "map_version": 1,\n'
                    b'  "auto_file": "a.auto",\n  "save_file": "out.bin",\n'
                    b'  "grab_start": 589824,\n  "largest_end": 589825,\n'
                    b'  "fill": 0,\n  "ram_used": 1,\n'
                    b'  "loads": [\n    {"name": ' + shown +
                    b', "address": 2148073472, "start": 589824, "end": 589825}\n'
                    b'  ],\n  "section": [\n'
                    b'    {"start": 589824, "end": 589825, "load": 0}\n  ]\n}\n')
        # What a JSON reader makes of it: the name, with each byte of no
        # valid sequence read as U+FFFD.
        self.assertEqual(json.loads(map_text)["loads"][0]["name"],
                         name.decode("utf-8", "replace"))
        self.run_case(files, ["--map", "m.json", "a.auto", "out.bin"], Outcome(
            stdout=b"Processing: " + name + b"   Address: 0x80090000 Len:0x1\n" +
            grabbing(0x90000, 0x90001), output=b"x", others={"m.json": map_text}))

    def test_with_the_dependency_file_and_the_check(self):
        # Both side files are written; the console is the run's without
        # the options.
        self.run_case(EXAMPLE, ["--overlap", "error", "--depfile", "out.d",
                                "--map", "map.json", "demo.auto", "out.bin"],
                      Outcome(stdout=EXAMPLE_LINES + grabbing(0x90000, 0x90021),
                              output=EXAMPLE["data.bin"], others={
                                  "map.json": example_map(
                                      0x90000, [(0x90000, 0x90021, 1)]),
                                  "out.d": b"out.bin: demo.auto prog.bin data.bin"
                                           b"\n\ndemo.auto:\n\nprog.bin:\n\n"
                                           b"data.bin:\n"}))


class MapSchema(Case):
    part = "schema"

    def setUp(self):
        reason = schema_missing()
        if reason:
            self.skipTest(reason)

    def test_the_schema_refuses_a_key_of_the_wrong_kind(self):
        good = json.loads(example_map(0, [(0, 0x10000, None), (0x10000, 0x10018, 0),
                                          (0x10018, 0x90000, None),
                                          (0x90000, 0x90021, 1)], limit=0x98000))
        self.assertEqual(map_schema_errors(json.dumps(good)), [])
        # A key the schema doesn't name is allowed: keys may be added.
        self.assertEqual(map_schema_errors(json.dumps(dict(good, later=[1]))), [])

        def changed(change):
            wrong = json.loads(json.dumps(good))
            change(wrong)
            return wrong

        cases = [
            ("grab_start as a string", lambda m: m.update(grab_start="589824")),
            ("largest_end as a fraction", lambda m: m.update(largest_end=589857.5)),
            ("fill past a byte", lambda m: m.update(fill=256)),
            ("limit past the RAM", lambda m: m.update(limit=0x200001)),
            ("ram_used negative", lambda m: m.update(ram_used=-1)),
            ("auto_file null", lambda m: m.update(auto_file=None)),
            ("map_version 2", lambda m: m.update(map_version=2)),
            ("the section missing", lambda m: m.pop("section")),
            ("loads as an object", lambda m: m.update(loads={})),
            ("a name as a number", lambda m: m["loads"][0].update(name=1)),
            ("an address as a string", lambda m: m["loads"][1].update(address="80090000")),
            ("a load's end missing", lambda m: m["loads"][0].pop("end")),
            ("a run's load as a string", lambda m: m["section"][1].update(load="0")),
            ("a run's load missing", lambda m: m["section"][0].pop("load")),
            ("a run's start true", lambda m: m["section"][0].update(start=True)),
        ]
        for what, change in cases:
            with self.subTest(what):
                self.assertNotEqual(map_schema_errors(json.dumps(changed(change))), [])


@dataclasses.dataclass(frozen=True)
class PrefixCase:
    """--prefix-map with each of `pairs`, on the auto file `auto_file` and
    the output file `save_file`: the names the map shows for them."""
    what: str
    pairs: list
    auto_file: str
    save_file: str
    shown_auto_file: bytes
    shown_save_file: bytes


class PrefixMap(Case):
    def test_the_names_in_the_map(self):
        # The example's files in src/, the output file in build/.
        files = dict({"src": DIRECTORY, "build": DIRECTORY},
                     **{"src/" + name: content for name, content in EXAMPLE.items()})
        auto, save = "src/demo.auto", "build/out.bin"
        cases = [
            PrefixCase("a folder", ["src=."], auto, save, b"./demo.auto", save.encode()),
            PrefixCase("both names", ["src=/s", "build=/b"], auto, save,
                       b"/s/demo.auto", b"/b/out.bin"),
            PrefixCase("the last given first", ["src=a", "src=b"], auto, save,
                       b"b/demo.auto", save.encode()),
            PrefixCase("the last that matches, not the longest",
                       ["src/demo.auto=x", "src=y"], auto, save, b"y/demo.auto",
                       save.encode()),
            PrefixCase("an earlier one where the last doesn't match",
                       ["src=a", "bin=b"], auto, save, b"a/demo.auto", save.encode()),
            PrefixCase("one pair, not one after another", ["src=build", "build=z"],
                       auto, save, b"build/demo.auto", b"z/out.bin"),
            PrefixCase("only where a separator follows", ["sr=x", "src/demo=y"],
                       auto, save, auto.encode(), save.encode()),
            PrefixCase("an empty NEW drops the separator", ["src="], auto, save,
                       b"demo.auto", save.encode()),
            PrefixCase("a whole name", ["build/out.bin=image.bin"], auto, save,
                       auto.encode(), b"image.bin"),
            PrefixCase("a doubled separator keeps one", ["src=a"], "src//demo.auto",
                       save, b"a//demo.auto", save.encode()),
            PrefixCase("a name as given, not resolved", ["src=a"], "./src/demo.auto",
                       save, b"./src/demo.auto", save.encode()),
        ]
        if settings.windows:
            cases.append(PrefixCase("a backslash separates too", ["src=a"],
                                    "src\\demo.auto", "build\\out.bin",
                                    b"a\\\\demo.auto", b"build\\\\out.bin"))
        for case in cases:
            with self.subTest(case.what):
                shown = example_map(0x90000, [(0x90000, 0x90021, 1)]).replace(
                    b'"demo.auto"', b'"' + case.shown_auto_file + b'"').replace(
                    b'"out.bin"', b'"' + case.shown_save_file + b'"')
                options = [word for pair in case.pairs for word in ("--prefix-map", pair)]
                self.run_case(files, options + [
                    "--data-folder", "src", "--map", "map.json", case.auto_file,
                    case.save_file], Outcome(
                        stdout=EXAMPLE_LINES + grabbing(0x90000, 0x90021),
                        output=EXAMPLE["data.bin"], output_name=save,
                        others={"map.json": shown}))

    def test_other_names_stay_real(self):
        # The dependency file, the inputs file, the console and the files
        # opened keep the names as given.
        files = dict({"src": DIRECTORY},
                     **{"src/" + name: content for name, content in EXAMPLE.items()})
        self.run_case(files, ["--prefix-map", "src=elsewhere", "--prefix-map",
                              "out.bin=x", "--data-folder", "src", "--depfile",
                              "out.d", "--inputs", "in", "--map", "map.json",
                              "src/demo.auto", "out.bin"], Outcome(
            stdout=EXAMPLE_LINES + grabbing(0x90000, 0x90021),
            output=EXAMPLE["data.bin"], others={
                "out.d": b"out.bin: src/demo.auto src/prog.bin src/data.bin\n\n"
                         b"src/demo.auto:\n\nsrc/prog.bin:\n\nsrc/data.bin:\n",
                "in": b"src/demo.auto\nsrc/prog.bin\nsrc/data.bin\n",
                "map.json": example_map(0x90000, [(0x90000, 0x90021, 1)]).replace(
                    b'"demo.auto"', b'"elsewhere/demo.auto"').replace(
                    b'"out.bin"', b'"x"')}))

    def test_values_refused(self):
        for value in ("src", "=x", "", "=", "=src=x"):
            with self.subTest(value=value):
                self.run_case(EXAMPLE, ["--prefix-map", value, "--map", "map.json",
                                        "demo.auto", "out.bin"],
                              option_refused("--prefix-map", value,
                                             {"map.json": None}))
