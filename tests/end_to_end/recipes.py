"""The build recipes of examples/: its Makefile, its build.ninja and its
CMakeLists.txt, which uses the CMake package, each built by the real make,
ninja or CMake (with both of CMake's generators) through the edits a user
makes; after each, whether the tool ran, the build's status and the
image's bytes. The reference page quotes each recipe as it is."""

import dataclasses
import json
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest
import zlib

from depfile import later_than
from harness import Case, EXAMPLES, reference, settings


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


# The example's own files, as git tracks them: what a recipe's build starts
# from. A build run in examples/ leaves its image, dependency file and log
# there, which a copy of the whole folder would take for the recipe's own.
EXAMPLE_FILES = ("CMakeLists.txt", "Makefile", "SConstruct", "build.ninja",
                 "data.bin", "demo.auto", "meson.build", "prog.bin")
# The Bazel workspace's own files, in bazel/.
BAZEL_FILES = ("BUILD", "WORKSPACE", "nimbrel.bzl")


AUTO = example("demo.auto")
DATA = example("data.bin")
# The example's image is data.bin alone: prog.bin lies below the default
# grab start.
CHANGED_DATA = bytes(range(0x30))
TAIL = b"tail of the image"
CHANGED_TAIL = b"another tail"
TAIL_AT = 0x90100


def with_tail(data, tail):
    return data + bytes(TAIL_AT - 0x90000 - len(data)) + tail


FAILED = object()  # the image a failed build leaves: the recipe says which


@dataclasses.dataclass(frozen=True)
class Step:
    """What the user does in the source folder (`edit(source, image)`
    holding the image's path), whether the build then runs the tool, and
    the image it leaves: its bytes, or FAILED for a build that fails."""
    what: str
    edit: object
    ran: bool
    image: object


def write(name, content):
    def edit(source, image):
        path = os.path.join(source, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
    return edit


def auto_file(text):
    return write("demo.auto", text)


def rename(old, new):
    return lambda source, image: os.rename(os.path.join(source, old),
                                           os.path.join(source, new))


def remove(name):
    return lambda source, image: os.remove(os.path.join(source, name))


def remove_image(source, image):
    os.remove(image)


def nothing(source, image):
    pass


# The example's lines end in CR LF.
WITHOUT_PROG = AUTO.replace(b"local dload prog.bin 80010000\r\n", b"")
assert WITHOUT_PROG != AUTO
RENAMED = WITHOUT_PROG.replace(b"data.bin", b"data2.bin")
OVERLAPPING = RENAMED + b"local dload data2.bin 80090010\r\n"
WITH_TAIL = RENAMED + b"local dload sub/tail.bin %X\r\n" % (0x80000000 | TAIL_AT)

STEPS = [
    Step("the first build", nothing, True, DATA),
    Step("nothing to do", nothing, False, DATA),
    Step("a data file changed inside the section", write("data.bin", CHANGED_DATA),
         True, CHANGED_DATA),
    Step("a data file changed outside the section", write("prog.bin", b"other code"),
         True, CHANGED_DATA),
    Step("nothing to do after it", nothing, False, CHANGED_DATA),
    Step("a directive taken out", auto_file(WITHOUT_PROG), True, CHANGED_DATA),
    Step("the file it named changed", write("prog.bin", b"more code"),
         False, CHANGED_DATA),
    Step("the file it named deleted", remove("prog.bin"), False, CHANGED_DATA),
    Step("a file renamed with the auto file",
         lambda source, image: (rename("data.bin", "data2.bin")(source, image),
                                auto_file(RENAMED)(source, image)),
         True, CHANGED_DATA),
    Step("a file renamed without it", rename("data2.bin", "data3.bin"), True, FAILED),
    Step("built again", nothing, True, FAILED),
    Step("the file named back", rename("data3.bin", "data2.bin"), True, CHANGED_DATA),
    Step("a run failed by --overlap error", auto_file(OVERLAPPING), True, FAILED),
    Step("built again after it", nothing, True, FAILED),
    Step("the repair", auto_file(RENAMED), True, CHANGED_DATA),
    Step("a data file in a subfolder added",
         lambda source, image: (write("sub/tail.bin", TAIL)(source, image),
                                auto_file(WITH_TAIL)(source, image)),
         True, with_tail(CHANGED_DATA, TAIL)),
    Step("that file changed", write("sub/tail.bin", CHANGED_TAIL), True,
         with_tail(CHANGED_DATA, CHANGED_TAIL)),
    Step("the image deleted", remove_image, True, with_tail(CHANGED_DATA, CHANGED_TAIL)),
    Step("nothing to do at the end", nothing, False, with_tail(CHANGED_DATA, CHANGED_TAIL)),
]


class Recipe(Case):
    """Builds the example with one recipe through STEPS."""

    # The Debian packages of the build programs that the tests may go
    # without: their recipes' tests skip where they are missing.
    PACKAGES = {"meson": "meson", "scons": "scons", "bazel": "bazel-bootstrap"}

    def program(self, name):
        path = settings.build_programs.get(name)
        if path is None and name in self.PACKAGES:
            self.skipTest("%s is not there: the recipe's test needs Debian's %s "
                          "when the tests are configured" % (name, self.PACKAGES[name]))
        if path is None:
            self.skipTest("%s is not given (--%s)" % (name, name))
        return path

    def check_steps(self, source, command, image, failed_image, env=None):
        """Runs `command`, the build, after each step in `source`; the build
        makes `image`, and leaves `failed_image` when it fails."""
        for step in STEPS:
            with self.subTest(step.what):
                if os.path.exists(image):
                    later_than(image)
                step.edit(source, image)
                done = subprocess.run(command, cwd=source, env=env,
                                      capture_output=True)
                shown = done.stdout + done.stderr
                self.assertEqual(b"Processing: " in shown, step.ran,
                                 b"whether the tool ran: " + shown)
                self.assertEqual(done.returncode == 0, step.image is not FAILED,
                                 b"the build's status: " + shown)
                expected = failed_image if step.image is FAILED else step.image
                if os.path.exists(image):
                    with open(image, "rb") as f:
                        actual = f.read()
                else:
                    actual = None
                self.assertEqual(actual, expected, "the image's bytes")

    def copy_example(self, folder):
        source = os.path.join(folder, "source")
        os.mkdir(source)
        for name in EXAMPLE_FILES:
            shutil.copy(os.path.join(EXAMPLES, name), source)
        return source

    def tool_on_path(self, folder):
        """The environment whose PATH finds the tool as `nimbrel` first,
        with its wrapper if it has one."""
        bin_folder = os.path.join(folder, "bin")
        os.mkdir(bin_folder)
        script = os.path.join(bin_folder, "nimbrel")
        words = list(settings.wrapper) + [settings.binary]
        with open(script, "w") as f:
            f.write("#!/bin/sh\nexec %s \"$@\"\n" %
                    " ".join(shlex.quote(word) for word in words))
        os.chmod(script, 0o755)
        return dict(os.environ, PATH=bin_folder + os.pathsep + os.environ["PATH"])


@unittest.skipIf(settings.windows, "make runs natively only")
class Make(Recipe):
    part = "make"

    def test_the_makefile(self):
        # make deletes the image of a run that fails (.DELETE_ON_ERROR).
        make = self.program("make")
        with tempfile.TemporaryDirectory() as folder:
            source = self.copy_example(folder)
            self.check_steps(source, [make], os.path.join(source, "demo.img"), None,
                             self.tool_on_path(folder))


@unittest.skipIf(settings.windows, "ninja runs natively only")
class Ninja(Recipe):
    part = "ninja"

    def test_build_ninja(self):
        # ninja keeps the empty image of a run that fails, and runs its
        # command again next time.
        ninja = self.program("ninja")
        with tempfile.TemporaryDirectory() as folder:
            source = self.copy_example(folder)
            self.check_steps(source, [ninja], os.path.join(source, "demo.img"), b"",
                             self.tool_on_path(folder))


@unittest.skipIf(settings.windows, "Meson runs natively only")
class Meson(Recipe):
    part = "meson"

    def test_meson_build(self):
        # Meson's ninja keeps the empty image of a run that fails, and runs
        # its command again next time.
        meson = self.program("meson")
        with tempfile.TemporaryDirectory() as folder:
            source = self.copy_example(folder)
            build = os.path.join(folder, "build")
            env = self.tool_on_path(folder)
            setup = subprocess.run([meson, "setup", build, source], env=env,
                                   capture_output=True)
            self.assertEqual(setup.returncode, 0, setup.stdout + setup.stderr)
            self.check_steps(source, [meson, "compile", "-C", build],
                             os.path.join(build, "demo.img"), b"", env)


@unittest.skipIf(settings.windows, "SCons runs natively only")
class SCons(Recipe):
    part = "scons"

    def test_the_sconstruct(self):
        # The scanner lists the data files before the build decides; the
        # second build after each edit has nothing to do.
        scons = self.program("scons")
        with tempfile.TemporaryDirectory() as folder:
            source = self.copy_example(folder)
            self.check_steps(source, [scons, "-Q"], os.path.join(source, "demo.img"),
                             None, self.tool_on_path(folder))


@unittest.skipIf(settings.windows, "Bazel runs natively only")
class Bazel(Recipe):
    """examples/bazel/, a workspace beside the example's auto file and data
    files. Bazel runs in batch mode, so that no server is left, with its
    output base in the case's folder."""
    part = "bazel"

    def workspace(self, folder, name):
        workspace = os.path.join(folder, name)
        os.makedirs(workspace)
        for name in BAZEL_FILES:
            shutil.copy(os.path.join(EXAMPLES, "bazel", name), workspace)
        for name in ("demo.auto", "prog.bin", "data.bin"):
            shutil.copy(os.path.join(EXAMPLES, name), workspace)
        return workspace

    def build_command(self, folder, output_base, *options):
        return [self.program("bazel"), "--batch",
                "--output_base=" + os.path.join(folder, output_base), "build",
                "--action_env=PATH"] + list(options) + ["//:demo"]

    def test_the_rule(self):
        # Bazel keeps the empty image of an action that fails, and runs the
        # action again next time. A declared file that the auto file doesn't
        # load, edited or deleted, runs nothing; a data file not declared
        # (renamed without the auto file) fails the run.
        with tempfile.TemporaryDirectory() as folder:
            workspace = self.workspace(folder, "workspace")
            self.check_steps(workspace, self.build_command(folder, "output_base"),
                             os.path.join(workspace, "bazel-bin", "demo.img"), b"",
                             self.tool_on_path(folder))

    def test_two_checkouts_share_a_disk_cache(self):
        # The second checkout, at another path, takes the image from the
        # cache: the tool doesn't run, as the execution log shows.
        with tempfile.TemporaryDirectory() as folder:
            env = self.tool_on_path(folder)
            cache = os.path.join(folder, "cache")
            for checkout, hit in (("one", False), (os.path.join("two", "deeper"), True)):
                with self.subTest(checkout):
                    workspace = self.workspace(folder, checkout)
                    log = os.path.join(folder, "log.json")
                    done = subprocess.run(self.build_command(
                        folder, checkout + ".output_base", "--disk_cache=" + cache,
                        "--execution_log_json_file=" + log), cwd=workspace, env=env,
                        capture_output=True)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    spawns = [spawn for spawn in execution_log(log)
                              if spawn["commandArgs"][0] == "nimbrel"]
                    self.assertEqual(len(spawns), 1, spawns)
                    self.assertEqual(spawns[0].get("remoteCacheHit", False), hit)
                    # Every name on its command line is the execution root's.
                    self.assertEqual([arg for arg in spawns[0]["commandArgs"]
                                      if arg.startswith("/")], [])
                    with open(os.path.join(workspace, "bazel-bin", "demo.img"),
                              "rb") as f:
                        self.assertEqual(f.read(), DATA)


def execution_log(path):
    """The spawns of Bazel's execution log in JSON: one object after
    another."""
    with open(path) as f:
        text = f.read()
    decoder = json.JSONDecoder()
    spawns, at = [], 0
    while text[at:].strip():
        while text[at].isspace():
            at += 1
        spawn, at = decoder.raw_decode(text, at)
        spawns.append(spawn)
    return spawns


@unittest.skipIf(settings.windows, "CMake runs natively only")
@unittest.skipIf(settings.wrapped, "the package runs the tool itself, without a wrapper")
class CMake(Recipe):
    part = "cmake"

    def test_the_cmake_package(self):
        # The package of the build folder that holds the tool, which deletes
        # the image of a run that fails: exact with either generator.
        cmake = self.program("cmake")
        for generator, program in (("Ninja", "ninja"), ("Unix Makefiles", "make")):
            with self.subTest(generator), tempfile.TemporaryDirectory() as folder:
                source = self.copy_example(folder)
                build = os.path.join(folder, "build")
                configure = subprocess.run(
                    [cmake, "-S", source, "-B", build, "-G", generator,
                     "-DCMAKE_MAKE_PROGRAM=" + self.program(program),
                     "-DNimbrel_DIR=" + os.path.dirname(settings.binary)],
                    capture_output=True)
                self.assertEqual(configure.returncode, 0, configure.stderr)
                self.check_steps(source, [cmake, "--build", build],
                                 os.path.join(build, "demo.img"), None)
                # No data file was copied into the build folder.
                self.assertEqual(
                    [name for _, _, names in os.walk(build) for name in names
                     if name.endswith(".bin")], [])


    def test_outputs_in_subfolders_and_maps_that_travel(self):
        # The image and the map in folders of their own, which the package
        # makes; two checkouts at different paths, built in folders of
        # different depths, make the same map.
        cmake = self.program("cmake")
        project = (b'cmake_minimum_required(VERSION 3.20)\n'
                   b'project(travel NONE)\n'
                   b'find_package(Nimbrel REQUIRED)\n'
                   b'nimbrel_add_image(TARGET image OUTPUT images/demo.img\n'
                   b'                  AUTO_FILE demo.auto MAP maps/deep/demo.json)\n')
        for generator, program in (("Ninja", "ninja"), ("Unix Makefiles", "make")):
            with self.subTest(generator), tempfile.TemporaryDirectory() as folder:
                maps = []
                for checkout in ("one", os.path.join("two", "deeper")):
                    source = os.path.join(folder, checkout, "source")
                    build = os.path.join(folder, checkout, "build", "here")
                    for name in ("demo.auto", "prog.bin", "data.bin"):
                        write(name, example(name))(source, None)
                    write("CMakeLists.txt", project)(source, None)
                    configure = subprocess.run(
                        [cmake, "-S", source, "-B", build, "-G", generator,
                         "-DCMAKE_MAKE_PROGRAM=" + self.program(program),
                         "-DNimbrel_DIR=" + os.path.dirname(settings.binary)],
                        capture_output=True)
                    self.assertEqual(configure.returncode, 0, configure.stderr)
                    for ran in (True, False):
                        done = subprocess.run([cmake, "--build", build],
                                              capture_output=True)
                        shown = done.stdout + done.stderr
                        self.assertEqual(done.returncode, 0, shown)
                        self.assertEqual(b"Processing: " in shown, ran, shown)
                    with open(os.path.join(build, "images", "demo.img"), "rb") as f:
                        self.assertEqual(f.read(), DATA)
                    with open(os.path.join(build, "maps", "deep", "demo.json"), "rb") as f:
                        maps.append(f.read())
                self.assertIn(b'"auto_file": "demo.auto",\n'
                              b'  "save_file": "images/demo.img",\n', maps[0])
                self.assertEqual(maps[0], maps[1])
                self.check_map(maps[0])

    def test_the_keywords_of_the_options(self):
        # Each keyword hands its option over: FILL, LIMIT and SUMMARY beside
        # OVERLAP and MAP.
        cmake = self.program("cmake")
        ninja = self.program("ninja")
        project = ('cmake_minimum_required(VERSION 3.20)\n'
                   'project(keywords NONE)\n'
                   'find_package(Nimbrel REQUIRED)\n'
                   'nimbrel_add_image(TARGET image OUTPUT out.img AUTO_FILE fw.auto\n'
                   '                  OVERLAP error MAP out.json FILL ff\n'
                   '                  LIMIT %s SUMMARY)\n')
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "source")
            build = os.path.join(folder, "build")
            write("fw.auto", b"local dload a.bin 80090000\r\n"
                             b"local dload b.bin 80090008\r\n")(source, None)
            write("a.bin", b"AAAA")(source, None)
            write("b.bin", b"BBBB")(source, None)
            for limit, built in (("8009000C", True), ("8009000B", False)):
                with self.subTest(limit=limit):
                    write("CMakeLists.txt", (project % limit).encode())(source, None)
                    configure = subprocess.run(
                        [cmake, "-S", source, "-B", build, "-G", "Ninja",
                         "-DCMAKE_MAKE_PROGRAM=" + ninja,
                         "-DNimbrel_DIR=" + os.path.dirname(settings.binary)],
                        capture_output=True)
                    self.assertEqual(configure.returncode, 0, configure.stderr)
                    done = subprocess.run([cmake, "--build", build],
                                          capture_output=True)
                    shown = done.stdout + done.stderr
                    self.assertEqual(done.returncode == 0, built, shown)
                    image = os.path.join(build, "out.img")
                    if not built:
                        # CMake hands on the run's standard output and error
                        # as each arrives, so that one may cut into a line
                        # of the other.
                        self.assertIn(b"ends at 0009000c, 0x1 bytes past 0009000b\n",
                                      shown)
                        self.assertIn(b"Error! Data file passes the limit!\n", shown)
                        self.assertFalse(os.path.exists(image), "the image")
                        continue
                    self.assertIn(
                        b"Grabbing from 00090000 to 0009000c\n"
                        b"RAM used: 0x8 of 0x200000 bytes (0.00%), largest end 0009000c\n"
                        b"Section: 0xc bytes from 00090000 to 0009000c, 0x8 loaded, "
                        b"0x4 never loaded\n"
                        b"Limit: 0009000c of 0009000c, 0x0 bytes free\n", shown)
                    with open(image, "rb") as f:
                        self.assertEqual(f.read(), b"AAAA" + b"\xff" * 4 + b"BBBB")
                    with open(os.path.join(build, "out.json"), "rb") as f:
                        map_text = f.read()
                    self.assertIn(b'"fill": 255,\n  "limit": 589836,\n', map_text)
                    self.check_map(map_text)


    def test_the_keywords_of_the_crc_the_hex_file_and_quiet(self):
        # CRC32_AT stamps the CRC after the loads, HEX and HEX_BASE write the
        # hex file, and QUIET leaves the CRC's line alone in the build's log.
        cmake = self.program("cmake")
        ninja = self.program("ninja")
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "source")
            build = os.path.join(folder, "build")
            write("fw.auto", b"local dload a.bin 80090000\r\n")(source, None)
            write("a.bin", b"AAAA")(source, None)
            write("CMakeLists.txt",
                  b'cmake_minimum_required(VERSION 3.20)\n'
                  b'project(keywords NONE)\n'
                  b'find_package(Nimbrel REQUIRED)\n'
                  b'nimbrel_add_image(TARGET image OUTPUT out.img AUTO_FILE fw.auto\n'
                  b'                  CRC32_AT 80090004 HEX out.hex HEX_BASE 10000000\n'
                  b'                  QUIET)\n')(source, None)
            configure = subprocess.run(
                [cmake, "-S", source, "-B", build, "-G", "Ninja",
                 "-DCMAKE_MAKE_PROGRAM=" + ninja,
                 "-DNimbrel_DIR=" + os.path.dirname(settings.binary)],
                capture_output=True)
            self.assertEqual(configure.returncode, 0, configure.stderr)
            done = subprocess.run([cmake, "--build", build], capture_output=True)
            shown = done.stdout + done.stderr
            self.assertEqual(done.returncode, 0, shown)
            crc = zlib.crc32(b"AAAA")
            self.assertIn(b"CRC-32: 0x%08x over 0x4 bytes from 00090000 to 00090008, "
                          b"stored at 00090004\n" % crc, shown)
            self.assertNotIn(b"Processing:", shown)
            self.assertNotIn(b"Grabbing", shown)
            stamped = b"AAAA" + crc.to_bytes(4, "little")
            with open(os.path.join(build, "out.img"), "rb") as f:
                self.assertEqual(f.read(), stamped)
            fields = bytes([8, 0, 0, 0]) + stamped
            with open(os.path.join(build, "out.hex"), "rb") as f:
                self.assertEqual(f.read(), b":020000041009E1\n:%s%02X\n:00000001FF\n" % (
                    fields.hex().upper().encode(), -sum(fields) & 0xFF))


class ExampleFiles(Case):
    def test_the_recipes_copy_every_tracked_file_of_the_example(self):
        git = shutil.which("git")
        if git is None:
            self.skipTest("git is not there")
        listed = subprocess.run([git, "ls-files", "-z", "."], cwd=EXAMPLES,
                                capture_output=True)
        if listed.returncode != 0:
            self.skipTest("the source is no git checkout: %s"
                          % listed.stderr.decode(errors="replace").strip())
        self.assertEqual(sorted(listed.stdout.decode().split("\0")[:-1]),
                         sorted(EXAMPLE_FILES + tuple("bazel/" + name
                                                      for name in BAZEL_FILES)))


class Reference(Case):
    def test_the_reference_quotes_each_recipe(self):
        page = reference()
        for name in ("Makefile", "build.ninja", "CMakeLists.txt", "meson.build",
                     "SConstruct", "bazel/BUILD", "bazel/nimbrel.bzl"):
            with self.subTest(name):
                quoted = b"\n".join(b"    " + line if line else line
                                    for line in example(name).split(b"\n"))
                self.assertIn(quoted, page)
