#!/usr/bin/python3
"""Loads the same MAT content side by side, each load a whole process of its own, best of --repeat:
  - a compressed Level 5 file (about 200 MB) with read_mat_file (bench/mat_load_time) and with
    scipy.io.loadmat in a /usr/bin/python3 process;
  - a v7.3 (HDF5, deflate) file of the same arrays with read_mat_file and with h5py reading every
    dataset.
The content is a few large arrays: two float64 noisy sine waves and one int16 noisy signal.
Each row gives wall and CPU seconds of the whole process (start-up, imports and exit included),
its peak memory (maximum resident set), and the ratios: their time over ours (above 1: we are
faster) and our peak over theirs (below 1: we use less).

Usage: /usr/bin/python3 bench/mat_read_vs_scipy.py [--repeat 3] [--scale 1.0] [--loader PATH]
Needs Debian's python3-scipy, python3-h5py and time (GNU time, /usr/bin/time).
"""
import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import h5py
import numpy as np
import scipy.io

ROOT = Path(__file__).resolve().parent.parent


def content(scale):
    rng = np.random.default_rng(7)
    n = int(12_500_000 * scale)
    t = np.arange(n) / 48000.0
    a = np.sin(2 * np.pi * 50 * t) + 0.3 * rng.standard_normal(n)
    b = np.cos(2 * np.pi * 7 * t) + 0.1 * rng.standard_normal(n)
    c = (8000 * np.sin(2 * np.pi * 440 * t) + rng.normal(0, 900, n)).astype(np.int16)
    return {"wave_a": a.reshape(1, -1), "wave_b": b.reshape(-1, 1), "counts": c.reshape(1, -1),
            "fs": np.array([[48000.0]])}


def write_v73(path, data):
    with h5py.File(path, "w", userblock_size=512) as f:
        for name, arr in data.items():
            # MATLAB stores column-major: the HDF5 dataset holds the transpose.
            d = f.create_dataset(name, data=arr.T, compression="gzip", compression_opts=3,
                                 chunks=True if arr.size > 1 else None)
            d.attrs["MATLAB_class"] = np.bytes_("int16" if arr.dtype == np.int16 else "double")
    with open(path, "r+b") as f:
        f.write(b"MATLAB 7.3 MAT-file, Platform: GLNXA64, HDF5 schema 1.00 .".ljust(116, b" ")
                + b"\0" * 8 + b"\x00\x02IM")


def run_process(cmd):
    """Wall seconds, CPU seconds and peak resident MB of one run of `cmd`. GNU time starts it: a
    child forked from this Python process would count this process's memory in its peak."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%e %U %S %M", *cmd],
                       check=True, stdout=subprocess.DEVNULL)
        wall, user, system, kib = report.read().split()[-4:]
    return float(wall), float(user) + float(system), int(kib) / 1024


def best(cmd, repeat):
    """Best wall and CPU seconds and the highest peak MB of `repeat` runs."""
    runs = [run_process(cmd) for _ in range(repeat)]
    return min(r[0] for r in runs), min(r[1] for r in runs), max(r[2] for r in runs)


SCIPY_LOAD = "import sys, scipy.io; scipy.io.loadmat(sys.argv[1])"
H5PY_LOAD = ("import sys, h5py\n"
             "with h5py.File(sys.argv[1], 'r') as f:\n"
             "    data = {k: f[k][()] for k in f.keys()}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--loader", default=str(ROOT / "build" / "bench" / "mat_load_time"))
    ap.add_argument("--dir", default=os.environ.get("TMPDIR", "/tmp"))
    args = ap.parse_args()

    classic = Path(args.dir) / "kestrion-bench-classic.mat"
    v73 = Path(args.dir) / "kestrion-bench-v73.mat"
    if not classic.exists() or not v73.exists():
        data = content(args.scale)
        scipy.io.savemat(classic, data, do_compression=True)
        write_v73(v73, data)
    for p in (classic, v73):
        subprocess.run(f"cat '{p}' > /dev/null", shell=True, check=True)  # warm the page cache

    def travine(path):
        return best([args.loader, str(path), "1"], args.repeat)

    def python(script, path):
        return best(["/usr/bin/python3", "-c", script, str(path)], args.repeat)

    rows = [(f"classic compressed ({classic.stat().st_size / 1e6:.0f} MB)", travine(classic),
             "scipy.io.loadmat", python(SCIPY_LOAD, classic)),
            (f"v7.3 deflate ({v73.stat().st_size / 1e6:.0f} MB)", travine(v73), "h5py",
             python(H5PY_LOAD, v73))]

    # On a shared machine the wall times carry the waits for a core; CPU times do not.
    print(f"whole processes, best of {args.repeat}; load average {os.getloadavg()[0]:.1f}")
    print(f"{'file':27} {'travine wall/cpu s, MB':>23} {'other':>17} {'other wall/cpu s, MB':>21}"
          f" {'time ratio':>10} {'peak ratio':>10}")
    for name, (ours, ours_cpu, ours_mb), other, (theirs, theirs_cpu, theirs_mb) in rows:
        print(f"{name:27} {ours:6.3f}/{ours_cpu:<6.3f} {ours_mb:7.0f} {other:>17}"
              f" {theirs:6.3f}/{theirs_cpu:<6.3f} {theirs_mb:5.0f} {theirs / ours:10.2f}"
              f" {ours_mb / theirs_mb:10.2f}")


if __name__ == "__main__":
    sys.exit(main())
