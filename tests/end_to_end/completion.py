"""The bash completion, share/bash-completion/completions/nimbrel, driven
as bash drives it: the file sourced, COMP_WORDS and COMP_CWORD set, the
function that `complete -p nimbrel` names called, and COMPREPLY read back.
Its options are those that the tool's --help lists, each with a value
where --help gives it one."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import Case, DIRECTORY, EXAMPLES, make_files, settings, tool

COMPLETION = os.path.join(EXAMPLES, "..", "share", "bash-completion",
                          "completions", "nimbrel")

# Arguments: the completion file, then the words of the command line, the
# last one the word completed. Prints what it offers, one a line.
DRIVE = r'''
source "$1" && shift
registered=($(complete -p nimbrel))
for ((i = 0; i < ${#registered[@]}; i++)); do
  [[ ${registered[i]} == -F ]] && function=${registered[i + 1]}
done
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
"$function" nimbrel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''

FILES = {"demo.auto": b"", "data.bin": b"", "sub": DIRECTORY}


def help_options():
    """Each option that --help lists, with its value's name or None; a long
    one's text begins on the next line."""
    shown = subprocess.run(tool("--help"), capture_output=True, check=True).stdout
    return {match.group(1): match.group(2) for match in re.finditer(
        rb"^  (?:-\w, )?(--\w[\w-]*)(?: (\S+))?(?:  |$)", shown, re.MULTILINE)}


@unittest.skipIf(settings.windows, "bash completes on POSIX systems")
class Completion(Case):
    def setUp(self):
        self.bash = shutil.which("bash")
        if self.bash is None:
            self.skipTest("bash is not there")
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        make_files(self.folder, FILES)

    def offered(self, *words):
        """What the completion offers for the command line `nimbrel WORDS`,
        the last word the one completed, sorted."""
        done = subprocess.run([self.bash, "--norc", "-c", DRIVE, "bash", COMPLETION,
                               "nimbrel"] + list(words), cwd=self.folder,
                              capture_output=True)
        self.assertEqual((done.returncode, done.stderr), (0, b""), words)
        return sorted(line for line in done.stdout.decode().split("\n") if line)

    def test_the_options_are_those_of_the_help(self):
        options = help_options()
        self.assertIn(b"--overlap", options)
        names = sorted([name.decode() for name in options] + ["--"])
        self.assertEqual(self.offered("--"), names)
        self.assertEqual(self.offered("-"), names)
        self.assertEqual(self.offered("--ov"), ["--overlap"])
        self.assertEqual(self.offered("--de"), ["--declared", "--depfile"])

    def test_each_option_takes_its_value_as_the_help_says(self):
        # After an option with a value and that value, the options go on;
        # after one without, the next word is the auto file.
        for name, value in help_options().items():
            name = name.decode()
            with self.subTest(name):
                if value is None:
                    self.assertEqual(self.offered(name, "--"), self.offered("--"))
                    self.assertEqual(self.offered(name, "demo.auto", "--"), [])
                else:
                    self.assertEqual(self.offered(name, "x", "--"), self.offered("--"))
                if value == b"FILE":
                    self.assertEqual(self.offered(name, "d"), ["data.bin", "demo.auto"])
                    self.assertEqual(self.offered(name, ""), ["data.bin", "demo.auto", "sub"])
                elif value == b"DIR":
                    self.assertEqual(self.offered(name, ""), ["sub"])

    def test_values(self):
        cases = [
            ("every overlap mode", ["--overlap", ""],
             ["allow", "error", "identical", "warn"]),
            ("an overlap mode begun", ["--overlap", "i"], ["identical"]),
            ("no mode of that start", ["--overlap", "x"], []),
            ("a hex byte: nothing to offer", ["--fill", ""], []),
            ("a hex address: nothing to offer", ["--limit", ""], []),
            ("a value that looks like an option", ["--map", "--summary", "--"],
             self.offered("--")),
        ]
        for what, words, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.offered(*words), expected)

    def test_the_file_names(self):
        cases = [
            ("the auto file", ["d"], ["data.bin", "demo.auto"]),
            ("the auto file after an option", ["--summary", "de"], ["demo.auto"]),
            ("the output file", ["demo.auto", ""], ["data.bin", "demo.auto", "sub"]),
            ("no option after the file names", ["demo.auto", "--"], []),
            ("none after the output file: the grab start", ["demo.auto", "out.img", ""],
             []),
            ("no option after --", ["--", "--"], []),
            ("the auto file after --", ["--", "dem"], ["demo.auto"]),
            ("the output file after --", ["--", "demo.auto", "da"], ["data.bin"]),
            ("the grab start after --", ["--", "demo.auto", "out.img", ""], []),
        ]
        for what, words, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.offered(*words), expected)
