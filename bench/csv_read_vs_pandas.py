#!/usr/bin/python3
"""Times `travine summary` of a 1,000,000-row CSV file of 8 numeric columns (about 100 MB, warm
page cache) against pandas.read_csv (C engine) of the same file, side by side in one run, and
reports wall time and peak resident memory of each (best of --repeat runs), their ratio, and the
memory bar: peak RSS <= final arrays + 1.2 x file size.

Usage: /usr/bin/python3 bench/csv_read_vs_pandas.py [--rows 1000000] [--repeat 3] [--travine PATH]
Needs Debian's python3-pandas (installed when missing).
"""
import argparse
import os
import random
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
N_COLUMNS = 8


def ensure_pandas():
    try:
        import pandas  # noqa: F401
    except ImportError:
        subprocess.run(["apt-get", "install", "-y", "-qq", "python3-pandas"], check=True)


def make_file(path: Path, rows: int):
    """Four integer and four real columns: a sample counter, small and large integers, reals of
    several magnitudes with up to 17 significant digits."""
    if path.exists() and path.stat().st_size > 0 and path.with_suffix(".rows").exists() \
            and path.with_suffix(".rows").read_text() == str(rows):
        return
    rnd = random.Random(1234)
    names = ["n", "a_int", "b_int", "c_int", "x", "y", "z", "w"]
    with open(path, "w") as out:
        out.write(",".join(names) + "\n")
        lines = []
        for i in range(rows):
            lines.append("%d,%d,%d,%d,%.9f,%.12g,%r,%.6e\n" % (
                i, rnd.randint(-1000, 1000), rnd.randint(0, 10**6), rnd.randint(-2**40, 2**40),
                rnd.uniform(-1e3, 1e3), rnd.gauss(0.0, 1.0), rnd.random(), rnd.uniform(-1e-6, 1e6)))
            if len(lines) == 10000:
                out.write("".join(lines))
                lines.clear()
        out.write("".join(lines))
    path.with_suffix(".rows").write_text(str(rows))


def run(cmd, env=None):
    """Wall seconds, CPU seconds, peak resident KiB and standard output of one child process."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, env=env)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {cmd}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, out.decode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rows", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--travine", default=str(ROOT / "build" / "bin" / "travine"))
    ap.add_argument("--file", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "kestrion-bench-8col.csv"))
    args = ap.parse_args()
    ensure_pandas()

    path = Path(args.file)
    make_file(path, args.rows)
    size = path.stat().st_size
    subprocess.run(f"cat '{path}' > /dev/null", shell=True, check=True)  # warm the page cache

    env = {k: v for k, v in os.environ.items() if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}
    # The call alone is timed inside the interpreter too (wall and CPU), so start-up can be left
    # out; it must infer the same element types.
    pandas_code = ("import pandas as pd, sys, time; t = time.perf_counter(); c = time.process_time(); "
                   "df = pd.read_csv(sys.argv[1], engine='c'); t = time.perf_counter() - t; "
                   "c = time.process_time() - c; print(t, c); "
                   "assert [str(d) for d in df.dtypes] == ['int64'] * 4 + ['float64'] * 4, df.dtypes")
    contenders = {
        "travine summary": [args.travine, "summary", str(path)],
        "pandas.read_csv": ["/usr/bin/python3", "-c", pandas_code, str(path)],
    }
    best = {}
    pandas_call = None
    for _ in range(args.repeat):
        for name, cmd in contenders.items():
            wall, cpu, rss, out = run(cmd, env)
            if name == "pandas.read_csv":
                call = tuple(float(x) for x in out.split()[:2])
                pandas_call = call if pandas_call is None else (min(pandas_call[0], call[0]), min(pandas_call[1], call[1]))
            old = best.get(name)
            best[name] = (min(wall, old[0]) if old else wall, min(cpu, old[1]) if old else cpu,
                          max(rss, old[2]) if old else rss)

    arrays = args.rows * N_COLUMNS * 8
    print(f"file: {path} ({size / 2**20:.1f} MiB, {args.rows} rows x {N_COLUMNS} columns, warm), "
          f"best of {args.repeat}")
    print(f"  {'':28s} {'wall':>9s} {'CPU':>9s}")
    for name, (wall, cpu, rss) in best.items():
        print(f"  {name:28s} {wall:7.3f} s {cpu:7.3f} s   peak RSS {rss / 1024:8.1f} MiB")
    print(f"  {'pandas.read_csv call alone':28s} {pandas_call[0]:7.3f} s {pandas_call[1]:7.3f} s")
    t, t_cpu = best["travine summary"][0], best["travine summary"][1]
    p, p_cpu = best["pandas.read_csv"][0], best["pandas.read_csv"][1]
    print(f"pandas / travine, whole processes         = {p / t:.2f} wall, {p_cpu / t_cpu:.2f} CPU (bar: >= 3.0)")
    print(f"pandas call alone / travine whole process = {pandas_call[0] / t:.2f} wall, "
          f"{pandas_call[1] / t_cpu:.2f} CPU (bar: >= 3.0)")
    limit = arrays + 1.2 * size
    rss = best["travine summary"][2] * 1024
    print(f"travine peak RSS = {rss / 2**20:.1f} MiB; arrays + 1.2 x file = {limit / 2**20:.1f} MiB "
          f"({'within' if rss <= limit else 'OVER'} the bar)")


if __name__ == "__main__":
    main()
