#!/usr/bin/python3
"""Times converting a 1,000,000-row CSV file of 4 float64 and 4 int64 columns to Parquet (snappy)
with Travine (read_csv_file + write_csv_to_parquet) and with DuckDB on one thread
(`COPY (SELECT * FROM read_csv(...)) TO ... (FORMAT parquet)`), side by side in one run. Each tool
times its whole conversion, read and write, inside its process; best of --repeat runs, wall and CPU
seconds.

Usage: /usr/bin/python3 bench/csv_to_parquet_vs_duckdb.py [--rows 1000000] [--repeat 3] [--build build]
Needs Node.js for the DuckDB side; installs the npm package @duckdb/node-api into BUILD/npm when it
is missing, and reports Travine's time alone when that fails.
"""
import os
import subprocess
import sys
from pathlib import Path

from parquet_vs_duckdb import bench_arguments, best, duckdb_timer_script


def main():
    args = bench_arguments()
    build = Path(args.build)
    timer = build / "bench" / "parquet_io_timer"
    d = Path(args.dir)
    src = d / f"kestrion-bench-{args.rows}.csv"
    if not src.exists():
        subprocess.run([str(timer), "make-csv", str(src), str(args.rows)], check=True)
    subprocess.run(f"cat '{src}' > /dev/null", shell=True, check=True)  # warm the page cache

    travine = best([str(timer), "csv", str(src), str(d / "kestrion-bench-csv-travine.parquet")], args.repeat)
    script = duckdb_timer_script(build)
    print(f"CSV to Parquet: {args.rows} rows x 8 columns (4 float64, 4 int64), "
          f"{src.stat().st_size / 1e6:.0f} MB, snappy; best of {args.repeat}; load average {os.getloadavg()[0]:.1f}")
    if script is None:
        print(f"travine wall {travine[0]:.3f}s cpu {travine[1]:.3f}s (DuckDB not available)")
        return 0
    duck = best(["node", str(script), "csv", str(src), str(d / "kestrion-bench-csv-duckdb.parquet")], args.repeat)
    print(f"{'':8} {'travine':>9} {'duckdb':>9} {'ratio':>6}")
    print(f"{'wall':8} {travine[0]:8.3f}s {duck[0]:8.3f}s {travine[0] / duck[0]:6.2f}")
    print(f"{'cpu':8} {travine[1]:8.3f}s {duck[1]:8.3f}s {travine[1] / duck[1]:6.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
