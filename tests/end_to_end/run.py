#!/usr/bin/env python3
"""Runs the end-to-end tests of the built nimbrel: each case runs the tool
in a fresh folder and compares its standard output, standard error, exit
status and files byte for byte.

usage: run.py NIMBREL --project-version VERSION [--wrapper WORD]...
              [--windows] [--sanitized] [--make PATH] [--ninja PATH]
              [--cmake PATH] [--meson PATH] [--scons PATH] [--bazel PATH]
              [TEST]...
       run.py --list [the options above]

A TEST is a module of this folder (a concern: "depfile"), which runs the
module's groups of cases that have no part, or MODULE.PART, which runs its
group of that part; with none, every case runs. --list prints every TEST,
one a line, as the options given with it set the cases up; CTest runs each
as end_to_end.TEST. The exit status is 0 when every case that ran passed,
SKIPPED when every case was skipped, and 1 when one failed.
"""

import argparse
import importlib
import os
import signal
import sys
import unittest

import harness

# Every module of this folder but these two holds cases.
MODULES = sorted(name[:-3] for name in os.listdir(os.path.dirname(__file__))
                 if name.endswith(".py") and name not in ("harness.py", "run.py"))
# The build programs that the dependency file's and the recipes' cases
# build with, each given as --NAME PATH.
BUILD_PROGRAMS = ("make", "ninja", "cmake", "meson", "scons", "bazel")
# What CTest takes for a test that was skipped (SKIP_RETURN_CODE).
SKIPPED = 77


class Result(unittest.TextTestResult):
    """Counts the cases that passed, subtests too, apart from the skipped."""

    passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        self.passed += 1

    def addSubTest(self, test, subtest, error):
        super().addSubTest(test, subtest, error)
        if error is None:
            self.passed += 1


def groups_of(module_name):
    """Every group of cases that the module `module_name` holds."""
    module = importlib.import_module(module_name)
    return [value for value in vars(module).values()
            if isinstance(value, type) and issubclass(value, harness.Case)
            and value.__module__ == module_name]


def groups(name):
    """The groups of cases that the test `name` runs."""
    module_name, _, part = name.partition(".")
    if module_name not in MODULES:
        raise SystemExit("no such module of cases: %s" % module_name)
    found = [group for group in groups_of(module_name)
             if group.part == (part or None)]
    if not found:
        raise SystemExit("no such part of %s: %s" % (module_name, part))
    return found


def tests():
    """Every test, each as groups() takes its name: a module whose groups
    have no part, and MODULE.PART for each part of a module."""
    names = []
    for module_name in MODULES:
        # In the order the module gives them.
        parts = dict.fromkeys(group.part for group in groups_of(module_name))
        if None in parts:
            names.append(module_name)
        names.extend(module_name + "." + part for part in parts if part is not None)
    return names


def signals_as_by_default():
    """Gives the signals that this run was started with ignored their
    default actions again, so that the tool starts with them as a shell's
    foreground job does: a script's background job ignores SIGINT and
    SIGQUIT, and nohup SIGHUP. A case that wants one ignored says so."""
    for name in ("SIGINT", "SIGQUIT", "SIGHUP", "SIGTERM"):
        number = getattr(signal, name, None)
        if number is not None and signal.getsignal(number) == signal.SIG_IGN:
            signal.signal(number, signal.default_int_handler
                          if number == signal.SIGINT else signal.SIG_DFL)


def main():
    parser = argparse.ArgumentParser(description="Runs nimbrel's end-to-end tests.")
    parser.add_argument("nimbrel", nargs="?", help="the built tool")
    parser.add_argument("--project-version",
                        help="the version that the build gave the tool")
    parser.add_argument("--wrapper", action="append", default=[],
                        help="a word of a program that runs the tool")
    parser.add_argument("--windows", action="store_true",
                        help="the tool is a Windows build")
    parser.add_argument("--sanitized", action="store_true",
                        help="the tool carries the sanitizers' runtime")
    for program in BUILD_PROGRAMS:
        parser.add_argument("--" + program,
                            help="the %s that builds with the dependency file" % program)
    parser.add_argument("tests", nargs="*", metavar="TEST",
                        help="MODULE or MODULE.PART (default: every case)")
    parser.add_argument("--list", action="store_true",
                        help="print every TEST, one a line, and run none")
    options = parser.parse_intermixed_args()
    if not options.list and (options.nimbrel is None
                             or options.project_version is None):
        parser.error("NIMBREL and --project-version are required")
    harness.configure(harness.Settings(
        binary=options.nimbrel and os.path.abspath(options.nimbrel),
        version=options.project_version,
        wrapper=tuple(options.wrapper),
        windows=options.windows,
        sanitized=options.sanitized,
        build_programs={program: getattr(options, program)
                        for program in BUILD_PROGRAMS
                        if getattr(options, program)}))
    if options.list:
        print("\n".join(tests()))
        return 0

    signals_as_by_default()
    loader = unittest.TestLoader()
    suite = unittest.TestSuite()
    if options.tests:
        chosen = [group for name in options.tests for group in groups(name)]
    else:
        chosen = [group for name in MODULES for group in groups_of(name)]
    for group in chosen:
        suite.addTests(loader.loadTestsFromTestCase(group))
    result = unittest.TextTestRunner(resultclass=Result, verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.passed == 0:
        print("every case was skipped", file=sys.stderr)
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
