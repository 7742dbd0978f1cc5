"""The system's limits: files over 4 GiB, a name of more than 2 GiB, an
address-space limit, closed standard descriptors, and an output that runs
out of room on a small file system or under a file-size limit."""

import collections
import os
import random
import shutil
import subprocess
import tempfile
import threading
import unittest

import harness
from harness import (Case, Conditions, DATA, DIRECTORY, OUT_OF_MEMORY, Outcome,
                     Run, Sparse, TYPICAL_AUTO, TYPICAL_FILES, TYPICAL_LINES,
                     grabbing, resource, settings, stop, tool, usage)


def is_32_bit(program):
    """Whether `program` is a 32-bit ELF program."""
    with open(program, "rb") as f:
        return f.read(5) == b"\x7fELF\x01"


def small_file_system():
    """The command prefix that runs the tool with a 1 MiB file system of
    its own mounted on the folder "full" of the case's folder, and copies
    what the tool left in full/out.bin out to out.bin; or None and the
    reason why no such file system can be had."""
    if settings.windows:
        return None, "mounting a file system is POSIX's"
    unshare = shutil.which("unshare")
    if unshare is None:
        return None, "unshare is not there to mount a file system privately"
    mount = 'mount -t tmpfs -o size=1m nimbrel full'
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "full"))
        probe = subprocess.run([unshare, "-rm", "sh", "-c", mount],
                               capture_output=True, cwd=folder)
    if probe.returncode != 0:
        return None, ("no file system can be mounted here: %s"
                      % probe.stderr.decode(errors="replace").strip())
    script = (mount + ' || exit 99; "$@"; status=$?; '
              'cp full/out.bin out.bin 2>/dev/null; exit $status')
    return (unshare, "-rm", "sh", "-c", script, "sh"), None


class Limits(Case):
    def test_files_over_4_gib(self):
        # Sparse files: the auto file is read to its end past 4 GiB, and an
        # existing output file of that length is cut.
        directive = b"\nlocal dload data.bin 80090000\n"
        line = b"Processing: data.bin   Address: 0x80090000 Len:0x8000\n"
        cases = [
            ("auto file", {"auto.txt": Sparse(2**32 + 4096, directive),
                           "data.bin": DATA}),
            ("output file", {"auto.txt": directive, "data.bin": DATA,
                             "out.bin": Sparse(2**32 + 4096)}),
        ]
        for what, files in cases:
            with self.subTest(what):
                if what == "auto file" and settings.wrapper[:1] == ("qemu-i386",):
                    # .ci/run holds this case with a native run of the
                    # i686 build.
                    self.skipTest("qemu-i386 maps a file from offsets past "
                                  "4 GiB as from 4 GiB below them")
                self.run_case(files, ["auto.txt", "out.bin"], Outcome(
                    stdout=line + grabbing(0x90000, 0x98000), output=DATA))


@unittest.skipIf(settings.windows, "Windows has no /dev/stdin")
@unittest.skipIf(settings.wrapped, "4 GiB of text through pipes is too slow "
                 "under a wrapper")
class LongName(Case):
    part = "long_name"

    def test_name_of_more_than_two_gib(self):
        # The name is printed whole, twice: the standard output is counted
        # as it passes rather than stored.
        length = 2**31 + 10
        piece = b"n" * (1 << 20)
        with tempfile.TemporaryDirectory() as folder:
            process = self.start(
                tool("/dev/stdin", "out.bin"), cwd=folder,
                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE)
            # The run is read here as it goes: past its time, it is ended
            # with its group, and the reads below come to their end.
            timer = threading.Timer(harness.TIMEOUT, stop, (process,))
            timer.start()
            self.addCleanup(timer.cancel)

            def feed():
                try:
                    process.stdin.write(b"local dload ")
                    for _ in range(length // len(piece)):
                        process.stdin.write(piece)
                    process.stdin.write(piece[:length % len(piece)] + b" 0\n")
                    process.stdin.close()
                except BrokenPipeError:
                    pass

            errors = []
            feeder = threading.Thread(target=feed, daemon=True)
            reader = threading.Thread(
                target=lambda: errors.append(process.stderr.read()),
                daemon=True)
            feeder.start()
            reader.start()
            count = names = 0
            head = tail = b""
            while True:
                block = process.stdout.read(1 << 20)
                if not block:
                    break
                if len(head) < 16:
                    head += block[:16 - len(head)]
                tail = (tail + block)[-16:]
                count += len(block)
                names += block.count(b"n")
            status = process.wait()
            self.assertTrue(timer.is_alive(), "the run took more than %d s: "
                            "it was ended with its process group" % harness.TIMEOUT)
            feeder.join(60)
            reader.join(60)
            process.stdout.close()
            process.stderr.close()
            with open(os.path.join(folder, "out.bin"), "rb") as f:
                output = f.read()
            left = set(os.listdir(folder)) - {"out.bin"}
        if is_32_bit(settings.binary):
            # The name is queued but can't be taken out whole in a 32-bit
            # address space.
            shown = (len(OUT_OF_MEMORY), OUT_OF_MEMORY.count(b"n"),
                     OUT_OF_MEMORY[:16], OUT_OF_MEMORY[-16:])
            stderr = b""
        else:
            # "Processing: NAME " and "-->NAME<--", all on one line.
            shown = (2 * length + 20,
                     2 * length + b"Processing: ".count(b"n"),
                     b"Processing: nnnn", b"nnnnnnnnnnnn<--\n")
            stderr = b"Error! Can't open data file!\n: File name too long\n"
        self.assertEqual((count, names, head, tail), shown,
                         "standard output: length, bytes of the name, "
                         "first and last bytes")
        self.assertEqual(errors, [stderr], "standard error")
        self.assertEqual(status, 1, "exit status")
        self.assertEqual((output, left), (b"", set()), "files left")


@unittest.skipIf(settings.windows, "closed descriptors are POSIX's")
@unittest.skipIf(settings.wrapped, "a wrapper may need the standard streams "
                 "itself, as valgrind does")
class ClosedStreams(Case):
    part = "closed_streams"

    def test_closed_standard_streams(self):
        # No file the tool opens may take a closed stream's place: what would
        # go there is lost, and the output file holds the section alone.
        missing = dict(TYPICAL_FILES, **{"auto.txt": TYPICAL_AUTO.replace(
            b"data.bin", b"nothere.bin")})
        # More progress than the standard output buffers, so that it is
        # written while the output file is open.
        many = {"auto.txt": b"local dload s.bin 80090000\n" * 100,
                "s.bin": b"12345678"}
        Closed = collections.namedtuple("Closed", "what files streams outcome")
        cases = [
            Closed("standard output", many, (1,), Outcome(output=b"12345678")),
            Closed("standard error", missing, (2,), Outcome(
                stdout=TYPICAL_LINES[:TYPICAL_LINES.index(b"Processing: data.bin")] +
                b"Processing: nothere.bin -->nothere.bin<--\n",
                status=1, output=b"")),
            Closed("all three", many, (0, 1, 2), Outcome(output=b"12345678")),
        ]
        for case in cases:
            with self.subTest(case.what):
                self.run_case(case.files, ["auto.txt", "out.bin"], case.outcome,
                              Conditions(closed=case.streams))

    def test_a_closed_standard_input_reads_as_the_null_device(self):
        # /dev/stdin then leads to the null device, an empty auto file: a run
        # without loads, whose section from 0 is empty.
        for streams in ((0,), (0, 1, 2)):
            with self.subTest(streams=streams):
                self.run_case({}, ["/dev/stdin", "out.bin", "0"], Outcome(
                    stdout=b"" if 1 in streams else grabbing(0, 0), output=b""),
                    Conditions(closed=streams))


@unittest.skipIf(not settings.own_process or resource is None,
                 "an address-space limit needs the tool's own, plain process")
class OutOfMemory(Case):
    part = "memory"

    def smallest_address_space(self):
        """The smallest address-space limit, to a page, under which the tool
        starts and prints its usage text: what its loading, its start and
        its image take together, on this build's link."""
        def starts(memory):
            with tempfile.TemporaryDirectory() as folder:
                run = Run(folder, {}, [], Conditions(memory=memory))
            return (run.stdout, run.stderr, run.status) == (usage(), b"", 1)

        page = resource.getpagesize()
        low, high = 0, 1 << 30
        self.assertTrue(starts(high), "the tool doesn't start under 1 GiB")
        while high - low > page:
            middle = (low + high) // 2 // page * page
            if starts(middle):
                high = middle
            else:
                low = middle
        return high

    def test_out_of_memory(self):
        # Limits above what the tool needs to start: half the 2 MiB image
        # short of it, a name longer than what is left, and a name that fits
        # while it is scanned but not while it is taken out to be opened,
        # after the output file exists.
        mib = 1024 * 1024
        start = self.smallest_address_space()
        Limit = collections.namedtuple("Limit", "what files memory output")
        cases = [
            Limit("the image", TYPICAL_FILES, start - mib, None),
            Limit("the scan",
                  {"auto.txt": b"local dload " + b"n" * (32 * mib) + b" 0\n"},
                  start + 16 * mib, None),
            Limit("the loads",
                  {"auto.txt": b"local dload " + b"n" * (24 * mib) + b" 0\n"},
                  start + 36 * mib, b""),
        ]
        for case in cases:
            with self.subTest(case.what):
                self.run_case(case.files, ["auto.txt", "out.bin"], Outcome(
                    stdout=OUT_OF_MEMORY, status=1, output=case.output),
                    Conditions(memory=case.memory))


class OutOfRoom(Case):
    """The system takes the first half of the section and refuses the rest:
    the file is left empty rather than holding part of it."""

    def check_out_of_room(self, output, error, conditions):
        image = random.Random(5).randbytes(0x200000)
        files = {"auto.txt": b"local dload image.bin 80000000\n",
                 "image.bin": image, "full": DIRECTORY}
        self.run_case(files, ["auto.txt", output, "0"], Outcome(
            stdout=b"Processing: image.bin   Address: 0x80000000 "
                   b"Len:0x200000\n" + grabbing(0, 0x200000),
            stderr=b"Can't write output file!\n" + error, status=1, output=b""),
            conditions)


class SmallFileSystem(OutOfRoom):
    part = "small_file_system"

    def test_output_on_a_full_file_system(self):
        prefix, reason = small_file_system()
        if reason:
            self.skipTest(reason)
        self.check_out_of_room("full/out.bin", b": No space left on device\n",
                               Conditions(prefix=prefix))


@unittest.skipIf(resource is None or settings.windows,
                 "a file-size limit is POSIX's")
class FileSizeLimit(OutOfRoom):
    part = "file_size_limit"

    def test_output_under_a_file_size_limit(self):
        self.check_out_of_room("out.bin", b": File too large\n",
                               Conditions(file_size=0x100000))
