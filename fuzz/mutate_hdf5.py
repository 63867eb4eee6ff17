#!/usr/bin/python3
"""Makes damaged HDF5 and MAT v7.3 files from valid ones, to find files that crash or hang the
HDF5 C library.

Each mutant flips bits or overwrites bytes in the file's metadata (the superblock, object headers,
B-trees, heaps: in small files nearly everything but raw data), chosen by a seeded generator, so
`--seed S` with the same sources makes the same files again.

    mutate_hdf5.py OUT_DIR SOURCE... [--seed S] [--count N] [--as-v73] [--check TRAVINE]
                   [--keep-only-failures]

With --as-v73, each mutant of an HDF5 source is also written as a MAT v7.3 file: the 128-byte
MAT header and zeros up to the 512-byte user block before the HDF5 bytes, which is how MATLAB
lays out v7.3 files, so the MAT reader meets the same damaged metadata.

With --check, each mutant is read by `TRAVINE summary FILE --timeout 10` and classified as
ok, error (a typed error, exit status 1 or 2), CRASH (the HDF5 library crashed) or HANG (time
limit);
--keep-only-failures deletes the ok and error mutants. The classification is printed, one line per
mutant, and a tally at the end.
"""

import argparse
import pathlib
import random
import re
import signal
import subprocess
import sys

INTERESTING_BYTES = (0x00, 0x01, 0x7F, 0x80, 0xFF)
TIME_LIMIT_S = 10


def metadata_span(data: bytes) -> int:
    """Bytes from the start that hold most of the metadata: the whole of a small file, the
    first 64 KiB of a large one (MAT v7.3 files start with a 512-byte user block)."""
    return min(len(data), 64 * 1024)


def mutate(data: bytes, rng: random.Random) -> bytes:
    out = bytearray(data)
    span = metadata_span(data)
    for _ in range(rng.randint(1, 4)):
        pos = rng.randrange(span)
        kind = rng.random()
        if kind < 0.5:
            out[pos] ^= 1 << rng.randrange(8)
        elif kind < 0.8:
            out[pos] = rng.choice(INTERESTING_BYTES)
        else:
            # A little-endian length or address field overwritten with a large value.
            width = rng.choice((2, 4, 8))
            value = rng.choice((0, 2 ** (8 * width) - 1, 2 ** (8 * width - 1), rng.randrange(2 ** (8 * width))))
            out[pos:pos + width] = value.to_bytes(width, "little")[: max(0, len(out) - pos)]
    return bytes(out)


def as_v73(data: bytes) -> bytes:
    text = b"MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: Mon Jan  1 00:00:00 2024 HDF5 schema 1.00 ."
    header = text.ljust(116, b" ") + b"\x00" * 8 + b"\x00\x02" + b"IM"
    return header.ljust(512, b"\x00") + data


def classify(travine: str, path: pathlib.Path) -> str:
    # The tool reads HDF5 in a child process and reports the library's crash or hang in its
    # error line; a death of the tool itself by a signal, or a tool that outlives its own limit,
    # counts the same.
    try:
        result = subprocess.run([travine, "summary", str(path), "--timeout", str(TIME_LIMIT_S)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                errors="replace", timeout=2 * TIME_LIMIT_S)
    except subprocess.TimeoutExpired:
        return "HANG"
    if result.returncode < 0:
        return "CRASH (%s)" % signal.Signals(-result.returncode).name
    crashed = re.search(r"the HDF5 library crashed \(signal (\d+)\)", result.stderr)
    if crashed:
        return "CRASH (%s)" % signal.Signals(int(crashed.group(1))).name
    if "did not finish within" in result.stderr:
        return "HANG"
    return "ok" if result.returncode == 0 else "error"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out_dir", type=pathlib.Path)
    parser.add_argument("sources", type=pathlib.Path, nargs="+")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=50, help="mutants per source")
    parser.add_argument("--as-v73", action="store_true", help="also write each mutant as a MAT v7.3 file")
    parser.add_argument("--check", metavar="TRAVINE", help="the travine tool to classify mutants with")
    parser.add_argument("--keep-only-failures", action="store_true")
    args = parser.parse_args()

    args.out_dir.mkdir(parents=True, exist_ok=True)
    tally = {}
    for source in args.sources:
        data = source.read_bytes()
        # One generator per source, so adding a source does not change the others' mutants.
        rng = random.Random("%d:%s" % (args.seed, source.name))
        for i in range(args.count):
            name = "%s-s%d-%03d" % (source.stem, args.seed, i)
            mutant = mutate(data, rng)
            targets = [args.out_dir / (name + source.suffix)]
            targets[0].write_bytes(mutant)
            if args.as_v73 and source.suffix != ".mat":
                targets.append(args.out_dir / (name + ".mat"))
                targets[1].write_bytes(as_v73(mutant))
            for target in targets if args.check else []:
                verdict = classify(args.check, target)
                tally[verdict.split()[0]] = tally.get(verdict.split()[0], 0) + 1
                print("%-12s %s" % (verdict, target), flush=True)
                if args.keep_only_failures and verdict in ("ok", "error"):
                    target.unlink()
    if tally:
        print(", ".join("%s: %d" % item for item in sorted(tally.items())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
