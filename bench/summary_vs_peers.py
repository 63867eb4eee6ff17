#!/usr/bin/python3
"""Times `travine summary FILE` against each format's usual reader in Python or DuckDB, as whole
processes on a warm page cache: the median of alternating pairs, wall seconds, CPU seconds (user
and system, which other work on the machine disturbs less than wall time) and peak resident memory
of each process.

  parquet  1 M rows x 8 columns (3 BIGINT, 5 DOUBLE), snappy, written by DuckDB's COPY;
           peer: DuckDB (one thread) CREATE TABLE t AS SELECT * FROM read_parquet(F), then the
           minimum and maximum of every column
  mat      compressed Level 5 from scipy.io.savemat: signal float64 2e6x6, time float64 2e6x1,
           adc int16 2e6x16, noise float64 3e6x1 of full entropy;
           peer: scipy.io.loadmat, then min and max along axis 0 of each variable
  csv      header + 1 M rows of t, ch0..ch4 (9 decimals), sample, adc (integers), about 97 MB;
           peer: pandas.read_csv(engine="c"), then min and max
  hdf5     10,000 datasets of 100 float64 in 100 groups;
           peer: h5py visiting every dataset, reading it, min and max

Usage: /usr/bin/python3 bench/summary_vs_peers.py [FORMAT ...] [--pairs 7] [--build build]
       [--dir /tmp] [--keep]
Needs numpy, scipy, pandas, h5py (Debian's python3-*), and for parquet Node.js with the npm package
@duckdb/node-api (installed into BUILD/npm when missing). The files are made in --dir and removed
afterwards unless --keep is given (then they are reused by the next run).
"""
import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
from parquet_vs_duckdb import duckdb_timer_script  # noqa: E402

PY = "/usr/bin/python3"

PEER_MAT = """
import sys, scipy.io
m = scipy.io.loadmat(sys.argv[1])
for k, v in m.items():
    if not k.startswith('__'):
        v.min(axis=0); v.max(axis=0)
"""
PEER_CSV = """
import sys, pandas
df = pandas.read_csv(sys.argv[1], engine="c")
df.min(); df.max()
"""
PEER_HDF5 = """
import sys, h5py
def visit(name, obj):
    if isinstance(obj, h5py.Dataset):
        a = obj[()]
        a.min(); a.max()
with h5py.File(sys.argv[1], "r") as f:
    f.visititems(visit)
"""
DUCKDB_MAKE = """
import { DuckDBInstance } from '@duckdb/node-api'
const db = await DuckDBInstance.create(':memory:', { threads: '1' })
const con = await db.connect()
await con.run(`COPY (SELECT i AS a, i * 7 % 1000003 AS b, hash(i) % 100000 AS c,
  random() AS x0, random() * 1e6 AS x1, sin(i / 1000.0) AS x2, i / 3.0 AS x3, random() - 0.5 AS x4
  FROM range(1000000) t(i)) TO '${process.argv[2].replaceAll("'", "''")}' (FORMAT parquet, COMPRESSION snappy)`)
"""
DUCKDB_SUMMARY = """
import { DuckDBInstance } from '@duckdb/node-api'
const db = await DuckDBInstance.create(':memory:', { threads: '1' })
const con = await db.connect()
const f = process.argv[2].replaceAll("'", "''")
await con.run(`CREATE TABLE t AS SELECT * FROM read_parquet('${f}')`)
const cols = (await (await con.run("SELECT column_name FROM information_schema.columns WHERE table_name = 't'")).getRows()).map(r => r[0])
await con.run(`SELECT ${cols.map(c => `min("${c}"), max("${c}")`).join(', ')} FROM t`)
"""


def make_parquet(path, build, fresh):
    timer = duckdb_timer_script(build)
    if timer is None:
        sys.exit("Node.js with the npm package @duckdb/node-api is required for the parquet case")
    if fresh:
        maker = timer.parent / "summary_make.mjs"
        maker.write_text(DUCKDB_MAKE)
        subprocess.run(["node", str(maker), str(path)], check=True)
    peer = timer.parent / "summary_peer.mjs"
    peer.write_text(DUCKDB_SUMMARY)
    return ["node", str(peer), str(path)]


def make_mat(path, build, fresh):
    if fresh:
        subprocess.run([PY, "-c", """
import sys, numpy as np, scipy.io
rng = np.random.default_rng(1)
t = np.arange(2_000_000, dtype=np.float64)[:, None] / 1000.0
signal = np.sin(t * np.arange(1, 7)) + 0.01 * rng.standard_normal((2_000_000, 6))
adc = (np.sin(t * np.arange(1, 17)) * 2000).astype(np.int16)
noise = rng.standard_normal((3_000_000, 1))
scipy.io.savemat(sys.argv[1], {"signal": signal, "time": t, "adc": adc, "noise": noise},
                 do_compression=True)
""", str(path)], check=True)
    return [PY, "-c", PEER_MAT, str(path)]


def make_csv(path, build, fresh):
    if fresh:
        subprocess.run([PY, "-c", """
import sys, numpy as np, pandas as pd
rng = np.random.default_rng(2)
n = 1_000_000
t = np.arange(n) / 1000.0
d = {"t": t}
for k in range(5):
    d[f"ch{k}"] = np.sin(t * (k + 1)) + 0.001 * rng.standard_normal(n)
d["sample"] = np.arange(n)
d["adc"] = rng.integers(-32768, 32767, n)
pd.DataFrame(d).to_csv(sys.argv[1], index=False, float_format="%.9f")
""", str(path)], check=True)
    return [PY, "-c", PEER_CSV, str(path)]


def make_hdf5(path, build, fresh):
    if fresh:
        subprocess.run([PY, "-c", """
import sys, numpy as np, h5py
rng = np.random.default_rng(3)
with h5py.File(sys.argv[1], "w") as f:
    for g in range(100):
        grp = f.create_group(f"g{g:03d}")
        for d in range(100):
            grp.create_dataset(f"d{d:03d}", data=rng.standard_normal(100))
""", str(path)], check=True)
    return [PY, "-c", PEER_HDF5, str(path)]


CASES = {
    "parquet": ("kestrion-summary-1m.parquet", make_parquet),
    "mat": ("kestrion-summary-200mb.mat", make_mat),
    "csv": ("kestrion-summary-97mb.csv", make_csv),
    "hdf5": ("kestrion-summary-10k.h5", make_hdf5),
}


def run(cmd):
    """Wall seconds, peak resident memory (MiB) and CPU seconds of one whole process."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
    if status != 0:
        sys.exit(f"{cmd[0]} failed with status {status}")
    return wall, usage.ru_maxrss / 1024.0, usage.ru_utime + usage.ru_stime


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("formats", nargs="*", default=list(CASES))
    ap.add_argument("--pairs", type=int, default=7)
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--dir", default=os.environ.get("TMPDIR", "/tmp"))
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    build = Path(args.build).resolve()
    travine = build / "bin" / "travine"
    print(f"{'format':8} {'travine':>9} {'peer':>9} {'ratio':>6}   {'CPU':>7} {'peer CPU':>8} {'ratio':>6}   "
          f"{'travine MiB':>11} {'peer MiB':>9} {'ratio':>6}   (median of {args.pairs} alternating pairs; "
          f"load {os.getloadavg()[0]:.1f})")
    for name in args.formats:
        file_name, make = CASES[name]
        path = Path(args.dir) / file_name
        fresh = not path.exists()
        peer = make(path, build, fresh)
        ours = [str(travine), "summary", str(path)]
        run(ours), run(peer)  # warm the page cache and both programs
        t_ours, t_peer = [], []
        for _ in range(args.pairs):
            t_ours.append(run(ours))
            t_peer.append(run(peer))
        w_o = statistics.median(w for w, _, _ in t_ours)
        w_p = statistics.median(w for w, _, _ in t_peer)
        c_o = statistics.median(c for _, _, c in t_ours)
        c_p = statistics.median(c for _, _, c in t_peer)
        m_o = max(m for _, m, _ in t_ours)
        m_p = max(m for _, m, _ in t_peer)
        print(f"{name:8} {w_o:8.3f}s {w_p:8.3f}s {w_o / w_p:6.2f}   {c_o:6.3f}s {c_p:7.3f}s {c_o / c_p:6.2f}   "
              f"{m_o:11.1f} {m_p:9.1f} {m_o / m_p:6.2f}")
        if not args.keep:
            path.unlink()


if __name__ == "__main__":
    sys.exit(main())
