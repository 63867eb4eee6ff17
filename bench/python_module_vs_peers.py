#!/usr/bin/env python3
"""The Python module against the usual Python readers of the same files, in one process.

    PYTHONPATH=build/python nice -n 19 /usr/bin/python3 bench/python_module_vs_peers.py [--workdir DIR] [--repeat N]

Makes its fixtures with numpy, scipy and h5py (kept in --workdir between runs), then times each
reader on warm files, best of --repeat, and prints the ratio travine time / peer time with the bar
each ratio has to meet:
  - read_mat_file on a ~200 MB compressed Level 5 file vs scipy.io.loadmat: ratio <= 0.5
  - read_csv_file on a 1,000,000 x 8 numeric CSV vs pandas.read_csv: ratio <= 1/3
  - read_hdf5_file on a variables-layout file vs h5py reading the same datasets: ratio <= 1
    (contiguous datasets, and the same chunked and deflated)
"""

import argparse
import gc
import pathlib
import tempfile
import time

import h5py
import numpy as np
import pandas as pd
import scipy.io

import travine


def make_mat(path):
    # Eight noisy waveforms, 26.2 M float64 values: noise keeps the deflated file near 200 MB.
    rng = np.random.default_rng(1)
    n = 3_276_800
    t = np.arange(n) / 1000.0
    variables = {f"ch{i}": np.sin(2 * np.pi * (i + 1) * t) + rng.standard_normal(n) for i in range(8)}
    variables["fs"] = 1000.0
    scipy.io.savemat(path, variables, do_compression=True)


def make_csv(path):
    rng = np.random.default_rng(2)
    frame = pd.DataFrame(rng.standard_normal((1_000_000, 8)), columns=[f"c{i}" for i in range(8)])
    frame.to_csv(path, index=False, float_format="%.9g")


def make_hdf5(path, **storage):
    # The variables layout read_hdf5_file reads: eight float64 columns of 4 M values (256 MB),
    # contiguous, or chunked and deflated with `storage`.
    rng = np.random.default_rng(3)
    names = [f"v{i}" for i in range(8)]
    with h5py.File(path, "w") as f:
        group = f.create_group("variables")
        for name in names:
            ds = group.create_dataset(name, data=np.round(rng.standard_normal(4_000_000), 3), **storage)
            ds.attrs["original_name"] = name
            ds.attrs["dtype_original"] = "float64"
        f["variable_names"] = np.array(names, dtype=h5py.string_dtype("utf-8"))


def h5py_read(path):
    with h5py.File(path, "r") as f:
        return {name: f["variables"][name][()] for name in f["variables"]}


def best_time(read, repeat):
    best = float("inf")
    for _ in range(repeat):
        travine.clear_data_vectors()
        gc.collect()
        start = time.perf_counter()
        result = read()
        best = min(best, time.perf_counter() - start)
        del result
    travine.clear_data_vectors()
    gc.collect()
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--workdir", type=pathlib.Path, default=pathlib.Path(tempfile.gettempdir()) / "travine-bench")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    args.workdir.mkdir(parents=True, exist_ok=True)

    cases = [
        ("read_mat_file", "scipy.io.loadmat", "run.mat", make_mat,
         lambda p: travine.read_mat_file(p), lambda p: scipy.io.loadmat(p), 0.5),
        ("read_csv_file", "pandas.read_csv", "run.csv", make_csv,
         lambda p: travine.read_csv_file(p), lambda p: pd.read_csv(p), 1 / 3),
        ("read_hdf5_file", "h5py", "run.h5", make_hdf5,
         lambda p: travine.read_hdf5_file(p), h5py_read, 1.0),
        ("read_hdf5_file", "h5py (gzip)", "run_gzip.h5",
         lambda p: make_hdf5(p, chunks=(131072,), compression="gzip", compression_opts=4),
         lambda p: travine.read_hdf5_file(p), h5py_read, 1.0),
    ]
    print(f"{'reader':16} {'peer':18} {'file MB':>8} {'travine s':>10} {'peer s':>8} {'ratio':>7} {'bar':>6}  result")
    failed = False
    for ours_name, peer_name, file_name, make, ours, peer, bar in cases:
        path = args.workdir / file_name
        if not path.exists():
            make(path)
        ours(path)  # warm the page cache
        peer(path)
        ours_s = best_time(lambda: ours(path), args.repeat)
        peer_s = best_time(lambda: peer(path), args.repeat)
        ratio = ours_s / peer_s
        ok = ratio <= bar
        failed |= not ok
        print(f"{ours_name:16} {peer_name:18} {path.stat().st_size / 1e6:8.1f} {ours_s:10.3f} {peer_s:8.3f} "
              f"{ratio:7.3f} {bar:6.3f}  {'meets the bar' if ok else 'MISSES the bar'}")
    raise SystemExit(1 if failed else 0)


if __name__ == "__main__":
    main()
