#!/usr/bin/python3
"""Writes two damaged copies of hdf5/table.h5 in tests/data/damaged/ that make the HDF5 C library
itself fail while it reads them, beyond any check a reader can make first:

  crashes_hdf5_library.h5  A segmentation fault. The variable-length string value of the
                           "original_name" attribute of /variables/timestamp is object 19 of the
                           global heap collection at 0x800; the damaged file says object 8388608,
                           and the library takes the object from its table without checking the
                           index.
  hangs_hdf5_library.h5    A loop that never ends. Object 18 of that collection ("string", 6 bytes)
                           says it holds 2054 bytes, past the end of the 4096-byte collection.

Both were found by `fuzz/mutate_hdf5.py OUT tests/data/hdf5/table.h5 --seed 1 --count 150
--check build/bin/travine` (mutants 020 and 081, the latter cut down to the one byte that matters).

Run with Debian's interpreter:  /usr/bin/python3 tests/data/make_damaged_hdf5.py
The files are committed; the tests never run this script. They are not fuzzing seeds
(fuzz/make_corpora.sh leaves damaged/ out): every run would stop on them at once.
"""
from pathlib import Path

DATA = Path(__file__).resolve().parent
# File name: [(offset, byte in table.h5, byte in the damaged file)]
DAMAGED = {
    "crashes_hdf5_library.h5": [(10980, 0x13, 0x00), (10982, 0x00, 0x80)],
    "hangs_hdf5_library.h5": [(2537, 0x00, 0x08)],
}


def main():
    source = (DATA / "hdf5" / "table.h5").read_bytes()
    for name, changes in DAMAGED.items():
        data = bytearray(source)
        for offset, old, new in changes:
            if data[offset] != old:
                raise SystemExit("table.h5 has changed: byte %d is %#x, not %#x" % (offset, data[offset], old))
            data[offset] = new
        (DATA / "damaged" / name).write_bytes(bytes(data))


if __name__ == "__main__":
    main()
