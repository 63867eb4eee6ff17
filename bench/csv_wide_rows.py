#!/usr/bin/python3
"""Times `travine summary` of wide CSV files (a header and few rows of very many columns) as
whole processes on a warm page cache, and reports wall and CPU seconds, peak resident memory, and
the peak memory per column beyond a one-column file's (what each column costs while it is read,
with its values):

  1m x 1      a header and one row of 1,000,000 integer columns (about 14 MB)
  500k x 1    a header and one row of 500,000 integer columns
  100k x 20   a header and 20 rows of 100,000 real columns
  2mb         a header and one row of 150,000 columns, about 2 MB

The time of a wide file should follow its bytes, and each column should cost a few dozen bytes
beyond its values and its name.

Usage: /usr/bin/python3 bench/csv_wide_rows.py [CASE ...] [--repeat 3] [--build build]
       [--dir /tmp] [--keep]
The files are made in --dir and removed afterwards unless --keep is given.
"""
import argparse
import os
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# name: (columns, rows, real values)
CASES = {
    "1m x 1": (1_000_000, 1, False),
    "500k x 1": (500_000, 1, False),
    "100k x 20": (100_000, 20, True),
    "2mb": (150_000, 1, False),
}


def file_name(columns, rows, reals):
    return f"kestrion-wide-{columns}x{rows}{'-real' if reals else ''}.csv"


def make_file(path, columns, rows, reals):
    with open(path, "w") as out:
        out.write(",".join(f"c{k}" for k in range(columns)) + "\n")
        for r in range(rows):
            if reals:
                out.write(",".join(f"{(k * 7 + r) % 1000 / 8:.3f}" for k in range(columns)) + "\n")
            else:
                out.write(",".join(str((k * 7 + r) % 1000) for k in range(columns)) + "\n")


def run(cmd):
    """Wall seconds, CPU seconds and peak resident MiB of one whole process."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {cmd}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def best(cmd, repeat):
    runs = [run(cmd) for _ in range(repeat)]
    return min(w for w, _, _ in runs), min(c for _, c, _ in runs), max(m for _, _, m in runs)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cases", nargs="*", default=list(CASES))
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--dir", default=os.environ.get("TMPDIR", "/tmp"))
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    travine = str(Path(args.build).resolve() / "bin" / "travine")
    made = []

    def path_of(columns, rows, reals):
        path = Path(args.dir) / file_name(columns, rows, reals)
        if not path.exists():
            make_file(path, columns, rows, reals)
            made.append(path)
        return path

    base = path_of(1, 1, False)
    _, _, base_mib = best([travine, "summary", str(base)], args.repeat)
    print(f"{'case':10} {'MB':>6} {'wall s':>7} {'cpu s':>7} {'peak MiB':>9} {'B/column':>9}"
          f"   (best of {args.repeat}; one-column file: {base_mib:.1f} MiB; "
          f"load {os.getloadavg()[0]:.1f})")
    for name in args.cases:
        columns, rows, reals = CASES[name]
        path = path_of(columns, rows, reals)
        wall, cpu, peak = best([travine, "summary", str(path)], args.repeat)
        per_column = (peak - base_mib) * 1024 * 1024 / columns
        print(f"{name:10} {path.stat().st_size / 1e6:6.1f} {wall:7.3f} {cpu:7.3f} {peak:9.1f} "
              f"{per_column:9.0f}")
    if not args.keep:
        for path in made:
            path.unlink()


if __name__ == "__main__":
    sys.exit(main())
