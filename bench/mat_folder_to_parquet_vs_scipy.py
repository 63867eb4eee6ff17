#!/usr/bin/python3
"""Times converting a folder of 200 small MAT-files (x: 1,000 float64 samples, y: 1,000 x 2,
fs: a scalar) to one Parquet file each: Travine (convert_mat_directory_to_parquet, in
bench/conversion_timer) against scipy.io.loadmat handing each file's columns to DuckDB (one
thread). DuckDB reads no MAT-files and the system Python has no Parquet writer, so the columns
travel as CSV text: scipy loads and flattens each file (x, y_0, y_1, fs) and writes it as CSV,
then DuckDB copies every CSV to Parquet. Both steps are timed inside their processes and added;
the scipy step alone is shown too. Best of --repeat runs; a measured ratio, no bar.

Usage: /usr/bin/python3 bench/mat_folder_to_parquet_vs_scipy.py [--repeat 3] [--build build]
Needs python3-scipy and Node.js with @duckdb/node-api (installed into BUILD/npm when missing).
"""
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import scipy.io

from parquet_vs_duckdb import bench_arguments, best, duckdb_timer_script

FILES = 200
SAMPLES = 1000


def make_folder(folder):
    if folder.exists() and len(list(folder.glob("*.mat"))) == FILES:
        return
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    rng = np.random.default_rng(7)
    for k in range(FILES):
        scipy.io.savemat(folder / f"take_{k:03d}.mat",
                         {"x": rng.standard_normal(SAMPLES), "y": rng.standard_normal((SAMPLES, 2)), "fs": 1000.0})


def scipy_to_csv(src, dest):
    """Loads every MAT-file, flattens it to columns and writes them as CSV; wall and CPU seconds."""
    wall0, cpu0 = time.perf_counter(), time.process_time()
    for path in sorted(src.glob("*.mat")):
        m = scipy.io.loadmat(path)
        x = m["x"].ravel()
        y = m["y"]
        fs = np.full(len(x), float(m["fs"].ravel()[0]))
        table = np.column_stack([x, y[:, 0], y[:, 1], fs])
        np.savetxt(dest / (path.stem + ".csv"), table, delimiter=",", header="x,y_0,y_1,fs", comments="",
                   fmt="%.17g")
    return time.perf_counter() - wall0, time.process_time() - cpu0


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def main():
    args = bench_arguments()
    build = Path(args.build)
    d = Path(args.dir)
    src = d / "kestrion-bench-mat200"
    make_folder(src)
    timer = build / "bench" / "conversion_timer"
    travine = best([str(timer), "folder", "mat", "parquet", str(src), str(fresh(d / "kestrion-bench-mat200-travine"))],
                   args.repeat)
    print(f"{FILES} MAT-files of {SAMPLES} samples (x, y 2 columns, fs) to Parquet; best of {args.repeat}; "
          f"load average {os.getloadavg()[0]:.1f}")
    print(f"travine                      wall {travine[0]:.3f}s cpu {travine[1]:.3f}s")
    script = duckdb_timer_script(build)
    runs = []
    for _ in range(args.repeat):
        csv = fresh(d / "kestrion-bench-mat200-csv")
        load = scipy_to_csv(src, csv)
        copy = (0.0, 0.0)
        if script is not None:
            out = subprocess.run(["node", str(script), "csv-folder", str(csv),
                                  str(fresh(d / "kestrion-bench-mat200-duckdb"))],
                                 check=True, capture_output=True, text=True).stdout.split()
            copy = (float(out[0]), float(out[1]))
        runs.append((load, copy))
    load = (min(r[0][0] for r in runs), min(r[0][1] for r in runs))
    both = (min(r[0][0] + r[1][0] for r in runs), min(r[0][1] + r[1][1] for r in runs))
    print(f"scipy loadmat + CSV          wall {load[0]:.3f}s cpu {load[1]:.3f}s   "
          f"ratio travine/them: wall {travine[0] / load[0]:.2f} cpu {travine[1] / load[1]:.2f}")
    if script is None:
        print("(DuckDB not available)")
        return 0
    print(f"  + DuckDB CSV to Parquet    wall {both[0]:.3f}s cpu {both[1]:.3f}s   "
          f"ratio travine/them: wall {travine[0] / both[0]:.2f} cpu {travine[1] / both[1]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
