#!/usr/bin/python3
"""Times `travine summary` of a warm 1 GiB int16 raw file against numpy.fromfile plus min/max and
against `cat FILE > /dev/null`, side by side in one run, and reports wall time and peak resident
memory of each (best of --repeat runs).

Usage: /usr/bin/python3 bench/raw_read_vs_numpy.py [--size-mib 1024] [--repeat 3] [--travine PATH]
Needs Debian's python3-numpy (installed when missing).
"""
import argparse
import os
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def ensure_numpy():
    try:
        import numpy  # noqa: F401
    except ImportError:
        subprocess.run(["apt-get", "install", "-y", "-qq", "python3-numpy"], check=True)


def make_file(path: Path, size: int):
    if path.exists() and path.stat().st_size == size:
        return
    with open(path, "wb") as out, open("/dev/urandom", "rb") as rnd:
        left = size
        while left:
            chunk = rnd.read(min(left, 64 << 20))
            out.write(chunk)
            left -= len(chunk)


def run(cmd, env=None, shell=False):
    """Wall seconds and peak resident KiB of one child process."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, env=env, shell=shell)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {cmd}")
    return wall, usage.ru_maxrss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size-mib", type=int, default=1024)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--travine", default=str(ROOT / "build" / "bin" / "travine"))
    ap.add_argument("--file", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "kestrion-bench-raw.sig"))
    args = ap.parse_args()
    ensure_numpy()

    size = args.size_mib << 20
    path = Path(args.file)
    make_file(path, size)
    subprocess.run(f"cat '{path}' > /dev/null", shell=True, check=True)  # warm the page cache

    numpy_env = {k: v for k, v in os.environ.items() if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}
    numpy_code = ("import numpy as np, sys; a = np.fromfile(sys.argv[1], dtype='<i2'); "
                  "print(a.min(), a.max())")
    contenders = {
        "travine summary": ([args.travine, "summary", str(path), "--fs", "8000"], None, False),
        "numpy fromfile+min/max": (["/usr/bin/python3", "-c", numpy_code, str(path)], numpy_env, False),
        "cat > /dev/null": (f"cat '{path}' > /dev/null", None, True),
    }
    best = {}
    for _ in range(args.repeat):
        for name, (cmd, env, shell) in contenders.items():
            wall, rss = run(cmd, env, shell)
            old = best.get(name)
            best[name] = (min(wall, old[0]) if old else wall, max(rss, old[1]) if old else rss)

    print(f"file: {path} ({args.size_mib} MiB, warm), best of {args.repeat}")
    for name, (wall, rss) in best.items():
        print(f"  {name:24s} {wall:7.3f} s   peak RSS {rss / 1024:8.1f} MiB")
    t, n, c = best["travine summary"][0], best["numpy fromfile+min/max"][0], best["cat > /dev/null"][0]
    print(f"travine / numpy = {t / n:.3f} (bar: <= {1 / 1.5:.3f})")
    print(f"travine / cat   = {t / c:.3f} (bar: <= 3.0)")
    print(f"travine peak RSS - file size = {best['travine summary'][1] / 1024 - args.size_mib:.1f} MiB (bar: < 64)")


if __name__ == "__main__":
    main()
