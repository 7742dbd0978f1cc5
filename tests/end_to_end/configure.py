"""The project's configure step, as packagers call it: CTest's own switch,
BUILD_TESTING=OFF, leaves the tests out as NIMBREL_TESTS=OFF does, and the
unit tests are built where GoogleTest is and Python isn't."""

import os
import subprocess
import tempfile
import unittest

from harness import Case, EXAMPLES, settings

SOURCE = os.path.normpath(os.path.join(EXAMPLES, ".."))


@unittest.skipIf(settings.windows or settings.wrapped,
                 "configured once, in the native build's tests")
class Configure(Case):
    def configure(self, folder, *options):
        """Configures the project in `folder` with `options`; the tests
        that CTest would run there."""
        cmake = settings.build_programs.get("cmake")
        make = settings.build_programs.get("make")
        if cmake is None or make is None:
            self.skipTest("cmake and make are not given (--cmake, --make)")
        done = subprocess.run([cmake, "-S", SOURCE, "-B", folder,
                               "-G", "Unix Makefiles", "-DCMAKE_MAKE_PROGRAM=" + make]
                              + list(options), capture_output=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        listed = subprocess.run([os.path.join(os.path.dirname(cmake), "ctest"),
                                 "--test-dir", folder, "-N"], capture_output=True)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        return listed.stdout

    def test_build_testing_off_leaves_the_tests_out(self):
        for options in (["-DBUILD_TESTING=OFF"], ["-DNIMBREL_TESTS=OFF"],
                        ["-DBUILD_TESTING=OFF", "-DNIMBREL_TESTS=ON"]):
            with self.subTest(options=options), tempfile.TemporaryDirectory() as folder:
                self.assertIn(b"\nTotal Tests: 0\n", self.configure(folder, *options))

    def test_the_unit_tests_without_python(self):
        with tempfile.TemporaryDirectory() as folder:
            tests = self.configure(folder, "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON")
            built = os.path.isdir(os.path.join(folder, "tests", "CMakeFiles",
                                               "nimbrel_unit_tests.dir"))
            if not built and not os.path.exists("/usr/src/googletest/CMakeLists.txt"):
                self.skipTest("no GoogleTest source to build the unit tests from")
            self.assertTrue(built, tests)
            self.assertNotIn(b"end_to_end.", tests)
