#!/usr/bin/python3
"""Loads the same MAT content three ways, side by side in one run, best of --repeat:
  - a compressed Level 5 file (about 200 MB) with read_mat_file (bench/mat_load_time) and with
    scipy.io.loadmat;
  - a v7.3 (HDF5, deflate) file of the same arrays with read_mat_file and with h5py reading every
    dataset.
The content is a few large arrays: two float64 noisy sine waves and one int16 noisy signal.

Usage: /usr/bin/python3 bench/mat_read_vs_scipy.py [--repeat 3] [--scale 1.0] [--loader PATH]
Needs Debian's python3-scipy and python3-h5py.
"""
import argparse
import os
import subprocess
import sys
import time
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


def best(fn, repeat):
    """Best wall and best process CPU seconds of `repeat` calls."""
    walls, cpus = [], []
    for _ in range(repeat):
        start, cpu = time.perf_counter(), time.process_time()
        fn()
        walls.append(time.perf_counter() - start)
        cpus.append(time.process_time() - cpu)
    return min(walls), min(cpus)


def h5py_read_all(path):
    with h5py.File(path, "r") as f:
        return {k: f[k][()] for k in f.keys()}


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
        out = subprocess.run([args.loader, str(path), str(args.repeat)], check=True,
                             capture_output=True, text=True).stdout.split()
        return float(out[0]), float(out[1])

    rows = []
    t_ours = travine(classic)
    t_scipy = best(lambda: scipy.io.loadmat(classic), args.repeat)
    rows.append((f"classic compressed ({classic.stat().st_size / 1e6:.0f} MB)", t_ours,
                 "scipy.io.loadmat", t_scipy))
    t_ours73 = travine(v73)
    t_h5py = best(lambda: h5py_read_all(v73), args.repeat)
    rows.append((f"v7.3 deflate ({v73.stat().st_size / 1e6:.0f} MB)", t_ours73, "h5py", t_h5py))

    # On a shared machine the wall times carry the waits for a core; CPU times do not.
    print(f"{'file':30} {'travine wall/cpu s':>19} {'other':>17} {'other wall/cpu s':>17}"
          f" {'ratio wall/cpu':>15}")
    for name, (ours, ours_cpu), other, (theirs, theirs_cpu) in rows:
        print(f"{name:30} {ours:9.3f}/{ours_cpu:<9.3f} {other:>17} {theirs:8.3f}/{theirs_cpu:<8.3f}"
              f" {theirs / ours:7.2f}/{theirs_cpu / ours_cpu:<7.2f}")


if __name__ == "__main__":
    sys.exit(main())
