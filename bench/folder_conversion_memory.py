#!/usr/bin/python3
"""Peak memory of folder conversions by file count: folders of 1,000 and 10,000 small CSV files
(3 columns x 50 rows) converted to Parquet and to HDF5 by bench/conversion_timer, which prints the
process's peak resident set. A folder conversion keeps nothing per file but the list of written
paths, so the peak must not grow with the number of files.

Usage: /usr/bin/python3 bench/folder_conversion_memory.py [--build build] [--dir DIR] [--counts 1000 10000]
"""
import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def make_folder(folder, count):
    if folder.exists() and len(list(folder.glob("*.csv"))) == count:
        return
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    rows = "".join(f"{i},{i * 0.5},{i % 7}\n" for i in range(50))
    for k in range(count):
        (folder / f"f{k:05d}.csv").write_text("t,a,b\n" + rows)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--dir", default=os.environ.get("TMPDIR", "/tmp"))
    ap.add_argument("--counts", type=int, nargs="+", default=[1000, 10000])
    args = ap.parse_args()
    timer = Path(args.build) / "bench" / "conversion_timer"
    d = Path(args.dir)
    print(f"{'files':>7} {'target':>8} {'wall':>9} {'cpu':>8} {'peak RSS':>10}")
    for count in args.counts:
        src = d / f"kestrion-bench-csv{count}"
        make_folder(src, count)
        for target in ("parquet", "hdf5"):
            dest = d / f"kestrion-bench-csv{count}-{target}"
            shutil.rmtree(dest, ignore_errors=True)
            out = subprocess.run([str(timer), "folder", "csv", target, str(src), str(dest)], check=True,
                                 capture_output=True, text=True).stdout.split()
            wall, cpu, peak_kib = float(out[0]), float(out[1]), int(out[2])
            print(f"{count:7d} {target:>8} {wall:8.2f}s {cpu:7.2f}s {peak_kib / 1024:8.1f} MiB", flush=True)
            shutil.rmtree(dest, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
