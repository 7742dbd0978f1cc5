"""Names in any script: the auto file, the data files, the data folder, the
output file and the side files by names outside Latin-1, each opened as
the name it is, shown and written in the map and the dependency file as the
bytes it was given; and on Windows, a data file name that isn't UTF-8,
opened in the ANSI code page as before."""

import dataclasses

from harness import Case, DIRECTORY, Outcome, grabbing, settings

A = b"A" * 8
B = b"B" * 8


def processing(name, address, length):
    return b"Processing: %s   Address: 0x%08x Len:0x%x\n" % (name, address, length)


def the_map(auto, save, loads):
    """The map of a run of `auto` into `save` whose `loads`, each (the name
    as the map shows it, its offset), are 8 bytes each from 0x90000 on."""
    end = 0x90000 + 8 * len(loads)
    return (b'{\n  "map_version": 1,\n'
            b'  "auto_file": "%s",\n  "save_file": "%s",\n'
            b'  "grab_start": 589824,\n  "largest_end": %d,\n'
            b'  "fill": 0,\n  "ram_used": %d,\n  "loads": [\n' %
            (auto, save, end, 8 * len(loads)) +
            b",\n".join(b'    {"name": "%s", "address": %d, "start": %d, "end": %d}'
                        % (name, 0x80000000 | offset, offset, offset + 8)
                        for name, offset in loads) +
            b'\n  ],\n  "section": [\n' +
            b",\n".join(b'    {"start": %d, "end": %d, "load": %d}'
                        % (offset, offset + 8, index)
                        for index, (_, offset) in enumerate(loads)) +
            b"\n  ]\n}\n")


@dataclasses.dataclass(frozen=True)
class NameCase:
    """A run with `files` and the arguments `args`, and what it shows and
    leaves."""
    what: str
    files: dict
    args: list
    outcome: Outcome


class Names(Case):
    def test_names_outside_latin1_in_every_role(self):
        nihon, ete, psi = "日本".encode(), "été".encode(), "ψ".encode()
        two = (b"local dload %s.bin 80090000\r\nlocal dload %s/%s.bin 80090008\r\n"
               % (ete, nihon, psi))
        cases = [
            NameCase("the auto file, data files, output and side files",
                     {"日本.auto": two, "été.bin": A, "日本": DIRECTORY,
                      "日本/ψ.bin": B},
                     ["--map", "地図.json", "--depfile", "日本.d", "日本.auto",
                      "出力.bin"],
                     Outcome(stdout=processing(ete + b".bin", 0x80090000, 8) +
                             processing(b"%s/%s.bin" % (nihon, psi), 0x80090008, 8) +
                             grabbing(0x90000, 0x90010),
                             output=A + B, output_name="出力.bin",
                             others={"地図.json": the_map(
                                         "日本.auto".encode(), "出力.bin".encode(),
                                         [(ete + b".bin", 0x90000),
                                          (b"%s/%s.bin" % (nihon, psi), 0x90008)]),
                                     "日本.d": "出力.bin: 日本.auto été.bin 日本/ψ.bin\n"
                                               "\n日本.auto:\n\nété.bin:\n"
                                               "\n日本/ψ.bin:\n".encode()})),
            NameCase("the data folder",
                     {"auto.txt": b"local dload %s.bin 80090000\r\n" % psi,
                      "日本": DIRECTORY, "日本/ψ.bin": A, "ψ.bin": B},
                     ["--data-folder", "日本", "--depfile", "out.d", "auto.txt",
                      "out.bin"],
                     Outcome(stdout=processing(psi + b".bin", 0x80090000, 8) +
                             grabbing(0x90000, 0x90008), output=A,
                             others={"out.d": "out.bin: auto.txt 日本/ψ.bin\n"
                                              "\nauto.txt:\n\n日本/ψ.bin:\n".encode()})),
            NameCase("a side file by the auto file's name",
                     {"日本.auto": two, "été.bin": A, "日本": DIRECTORY,
                      "日本/ψ.bin": B},
                     ["--map", "./日本.auto", "日本.auto", "out.bin"],
                     Outcome(stdout=processing(ete + b".bin", 0x80090000, 8) +
                             processing(b"%s/%s.bin" % (nihon, psi), 0x80090008, 8),
                             stderr=b"Map file would replace a file of the run!\n",
                             status=1, output=b"", others={"日本.auto": two})),
        ]
        if settings.windows:
            # Bytes that aren't UTF-8 are a name in the ANSI code page,
            # Windows-1252 here, and the map shows each as the replacement
            # character.
            cases.append(NameCase(
                "a data file name in the ANSI code page",
                {"auto.txt": b"local dload \xe9t\xe9.bin 80090000\r\n", "été.bin": A},
                ["--map", "m.json", "auto.txt", "out.bin"],
                Outcome(stdout=processing(b"\xe9t\xe9.bin", 0x80090000, 8) +
                        grabbing(0x90000, 0x90008), output=A,
                        others={"m.json": the_map(
                            b"auto.txt", b"out.bin",
                            [("\ufffdt\ufffd.bin".encode(), 0x90000)])})))
        for case in cases:
            with self.subTest(case.what):
                self.run_case(case.files, case.args, case.outcome)
