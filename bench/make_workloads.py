#!/usr/bin/env python3
"""Writes the benchmark workloads into the folder given:

w1/  64 data files of 32 KiB at 0x80000000 + i * 0x8000 and w1.auto naming
     them: the whole 2 MiB RAM. srec_cat.args holds the same image as
     srec_cat arguments.
w2/  w2.auto, about 20 MiB of other text with a directive every 400 lines,
     1,000 in all, each loading the same 16-byte file at its own address.
small/  one 4 KiB data file and small.auto.
many/  many.auto, 1,000,000 directives naming the one 16-byte file x16.bin.
long/  long.auto, 1 GiB of other text without a directive.
memory/  ten_million.auto, 10,000,000 directives naming the one-byte file z
     (about 230 MB), and long_name.auto, one directive whose name is
     200,000,000 bytes long.
"""

import os
import random
import sys


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(root):
    rng = random.Random(1)

    w1 = os.path.join(root, "w1")
    os.makedirs(w1)
    auto, srec = [], []
    for i in range(64):
        name = "f%02d.bin" % i
        write(os.path.join(w1, name), rng.randbytes(0x8000))
        auto.append(b"local dload %s %08x\r\n" % (name.encode(), 0x80000000 + i * 0x8000))
        srec.append("%s -binary -offset 0x%x" % (name, i * 0x8000))
    write(os.path.join(w1, "w1.auto"), b"".join(auto))
    write(os.path.join(w1, "srec_cat.args"), " ".join(srec).encode())

    w2 = os.path.join(root, "w2")
    os.makedirs(w2)
    write(os.path.join(w2, "x16.bin"), bytes(range(16)))
    lines = []
    for n in range(400 * 1000):
        lines.append(b"echo building module %d of the demo; local load x\r\n" % n)
        if n % 400 == 399:
            lines.append(b"local dload x16.bin %08x\r\n" % (0x80000000 + (n // 400) * 0x800))
    write(os.path.join(w2, "w2.auto"), b"".join(lines))

    small = os.path.join(root, "small")
    os.makedirs(small)
    write(os.path.join(small, "s.bin"), rng.randbytes(4096))
    write(os.path.join(small, "small.auto"), b"local dload s.bin 80090000\r\n")

    many = os.path.join(root, "many")
    os.makedirs(many)
    write(os.path.join(many, "x16.bin"), bytes(range(16)))
    write(os.path.join(many, "many.auto"), b"local dload x16.bin 80090000\n" * 1000000)

    long = os.path.join(root, "long")
    os.makedirs(long)
    line = b"echo building module 1 of the demo; local load x\n"
    block = line * (1024 * 1024 // len(line) + 1)
    with open(os.path.join(long, "long.auto"), "wb") as f:
        for _ in range(1024):
            f.write(block[:1024 * 1024])

    memory = os.path.join(root, "memory")
    os.makedirs(memory)
    write(os.path.join(memory, "z"), b"z")
    write(os.path.join(memory, "ten_million.auto"),
          b"local dload z 80090000\n" * 10000000)
    write(os.path.join(memory, "long_name.auto"),
          b"local dload " + b"n" * 200000000 + b" 80090000\n")


if __name__ == "__main__":
    main(sys.argv[1])
