#!/usr/bin/python3
"""Times reading and writing a 1,000,000-row Parquet file of 4 float64 and 4 int64 columns
(snappy) with Travine and with DuckDB on one thread, side by side in one run. Each tool times only
its own read (every column materialised in memory) or write (`COPY ... TO ... (FORMAT parquet)`
for DuckDB), inside its process; best of --repeat runs, wall and CPU seconds.

Usage: /usr/bin/python3 bench/parquet_vs_duckdb.py [--rows 1000000] [--repeat 3] [--build build]
Needs Node.js; installs the npm package @duckdb/node-api into BUILD/npm when it is missing.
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


def bench_arguments():
    """--rows, --repeat, --build and --dir, shared by the scripts that time Travine against DuckDB."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--rows", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--dir", default=os.environ.get("TMPDIR", "/tmp"))
    return ap.parse_args()


def duckdb_timer_script(build):
    """parquet_duckdb_timer.mjs in BUILD/npm beside @duckdb/node-api (installed when missing), or
    None when Node.js, npm or the package is not available."""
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
    args = bench_arguments()
    build = Path(args.build)
    timer = build / "bench" / "parquet_io_timer"
    script = duckdb_timer_script(build)
    if script is None:
        sys.exit("Node.js with the npm package @duckdb/node-api is required")

    d = Path(args.dir)
    src = d / "kestrion-bench-1m.parquet"
    subprocess.run([str(timer), "make", str(src), str(args.rows)], check=True)
    subprocess.run(f"cat '{src}' > /dev/null", shell=True, check=True)  # warm the page cache

    rows = [
        ("read", best([str(timer), "read", str(src)], args.repeat),
         best(["node", str(script), "read", str(src)], args.repeat)),
        ("write", best([str(timer), "write", str(src), str(d / "kestrion-bench-travine.parquet")], args.repeat),
         best(["node", str(script), "write", str(src), str(d / "kestrion-bench-duckdb.parquet")], args.repeat)),
    ]
    print(f"{args.rows} rows x 8 columns (4 float64, 4 int64), snappy; best of {args.repeat}; load "
          f"average {os.getloadavg()[0]:.1f}")
    print(f"{'':6} {'travine wall':>13} {'duckdb wall':>12} {'ratio':>6}   {'travine cpu':>12} {'duckdb cpu':>11} {'ratio':>6}")
    for name, (tw, tc), (dw, dc) in rows:
        print(f"{name:6} {tw:12.3f}s {dw:11.3f}s {tw / dw:6.2f}   {tc:11.3f}s {dc:10.3f}s {tc / dc:6.2f}")


if __name__ == "__main__":
    sys.exit(main())
