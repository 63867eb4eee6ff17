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
import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def best(cmd, repeat):
    runs = []
    for _ in range(repeat):
        out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.split()
        runs.append((float(out[0]), float(out[1])))
    return min(r[0] for r in runs), min(r[1] for r in runs)


def duckdb_script(build):
    """The DuckDB timer script in BUILD/npm, or None when Node.js or the package is missing."""
    if shutil.which("node") is None or shutil.which("npm") is None:
        return None
    prefix = build / "npm"
    if not (prefix / "node_modules" / "@duckdb" / "node-api").exists():
        prefix.mkdir(parents=True, exist_ok=True)
        if subprocess.run(["npm", "install", "--prefix", str(prefix), "--no-audit", "--no-fund", "--silent",
                           "@duckdb/node-api"]).returncode != 0:
            return None
    script = prefix / "parquet_duckdb_timer.mjs"
    script.write_text((ROOT / "bench" / "parquet_duckdb_timer.mjs").read_text())
    return script


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rows", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--dir", default=os.environ.get("TMPDIR", "/tmp"))
    args = ap.parse_args()
    build = Path(args.build)
    timer = build / "bench" / "parquet_io_timer"
    d = Path(args.dir)
    src = d / f"kestrion-bench-{args.rows}.csv"
    if not src.exists():
        subprocess.run([str(timer), "make-csv", str(src), str(args.rows)], check=True)
    subprocess.run(f"cat '{src}' > /dev/null", shell=True, check=True)  # warm the page cache

    travine = best([str(timer), "csv", str(src), str(d / "kestrion-bench-csv-travine.parquet")], args.repeat)
    script = duckdb_script(build)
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
