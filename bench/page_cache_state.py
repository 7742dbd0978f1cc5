#!/usr/bin/env python3
"""Writes FILE again, with the same bytes, so that the page cache holds it
in STATE, as users' files are held:

one      written in one write: the page cache's largest pages, where the
         file system has them (the whole file is held in memory meanwhile)
mb       written 1 MB (10^6 bytes) at a time, as a build tool's output often is
4k       written 4 KiB at a time
evicted  written 1 MB at a time, put out of the page cache and read back
         1 MiB at a time, as a file read from the disk is held

usage: page_cache_state.py FILE STATE
"""

import os
import sys

PIECES = {"one": None, "mb": 1000 * 1000, "4k": 4096, "evicted": 1000 * 1000}


def main(name, state):
    piece = PIECES[state]
    with open(name, "rb") as f:
        content = f.read()
    new = name + ".state"
    descriptor = os.open(new, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    view = memoryview(content)
    step = piece or len(content) or 1
    for start in range(0, len(content), step):
        written = start
        while written < min(start + step, len(content)):
            written += os.write(descriptor, view[written:start + step])
    if state == "evicted":
        os.fsync(descriptor)
        os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(descriptor)
    os.replace(new, name)
    if state == "evicted":
        with open(name, "rb", buffering=0) as f:
            while f.read(1 << 20):
                pass


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in PIECES:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
