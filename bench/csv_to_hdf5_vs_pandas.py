#!/usr/bin/python3
"""Times converting a 1,000,000-row CSV file of 4 float64 and 4 int64 columns to HDF5 with deflate
level 4: Travine (read_csv_file + write_csv_to_hdf5, in bench/conversion_timer) against pandas
read_csv plus h5py, side by side in one run. Each side times its whole conversion inside its
process; best of --repeat runs, wall and CPU seconds.

h5py writes the datasets Travine's file holds, in chunks of the same size: every column as
"variables/{name}" and, in the second row of the table, also the matrix of all columns as "data".

Usage: /usr/bin/python3 bench/csv_to_hdf5_vs_pandas.py [--rows 1000000] [--repeat 3] [--build build]
Needs python3-pandas and python3-h5py.
"""
import os
import subprocess
import sys
import time
from pathlib import Path

import h5py
import numpy as np
import pandas as pd

from parquet_vs_duckdb import bench_arguments, best

CHUNK_BYTES = 1 << 20  # Travine's chunk size


def chunk_rows(row_bytes):
    return max(1, CHUNK_BYTES // row_bytes)


def pandas_h5py(src, out, with_matrix):
    wall0, cpu0 = time.perf_counter(), time.process_time()
    frame = pd.read_csv(src)
    with h5py.File(out, "w") as f:
        group = f.create_group("variables")
        for name in frame.columns:
            values = frame[name].to_numpy()
            group.create_dataset(name, data=values, compression="gzip", compression_opts=4,
                                 chunks=(min(len(values), chunk_rows(values.itemsize)),))
        if with_matrix:
            matrix = frame.to_numpy(dtype=np.float64)
            f.create_dataset("data", data=matrix, compression="gzip", compression_opts=4,
                             chunks=(min(len(matrix), chunk_rows(8 * matrix.shape[1])), matrix.shape[1]))
    return time.perf_counter() - wall0, time.process_time() - cpu0


def best_of(fn, repeat):
    runs = [fn() for _ in range(repeat)]
    return min(r[0] for r in runs), min(r[1] for r in runs)


def main():
    args = bench_arguments()
    build = Path(args.build)
    d = Path(args.dir)
    src = d / f"kestrion-bench-{args.rows}.csv"
    if not src.exists():
        subprocess.run([str(build / "bench" / "parquet_io_timer"), "make-csv", str(src), str(args.rows)], check=True)
    subprocess.run(f"cat '{src}' > /dev/null", shell=True, check=True)  # warm the page cache

    timer = build / "bench" / "conversion_timer"
    travine = best([str(timer), "csv-hdf5", str(src), str(d / "kestrion-bench-csv-travine.h5")], args.repeat)
    columns = best_of(lambda: pandas_h5py(src, d / "kestrion-bench-csv-h5py.h5", False), args.repeat)
    same = best_of(lambda: pandas_h5py(src, d / "kestrion-bench-csv-h5py.h5", True), args.repeat)
    print(f"CSV to HDF5: {args.rows} rows x 8 columns (4 float64, 4 int64), {src.stat().st_size / 1e6:.0f} MB, "
          f"deflate level 4; best of {args.repeat}; load average {os.getloadavg()[0]:.1f}")
    print(f"travine (columns and data matrix): wall {travine[0]:.3f}s cpu {travine[1]:.3f}s")
    for label, (wall, cpu) in (("pandas + h5py, columns", columns), ("pandas + h5py, columns and matrix", same)):
        print(f"{label:34} wall {wall:.3f}s cpu {cpu:.3f}s   ratio travine/them: wall {travine[0] / wall:.2f} "
              f"cpu {travine[1] / cpu:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
