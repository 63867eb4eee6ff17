#!/usr/bin/python3
"""Times reading every dataset (and every attribute) of two HDF5 files with Travine's generic
reader against h5py doing the same work, side by side in one run:

  many.h5  10,000 small float64 datasets (16 values, one attribute each) in 100 x 10 nested groups
  big.h5   one 200 MB float64 dataset

Both sides are timed inside their own process (after start-up and imports), best of --repeat
runs, with the files warm in the page cache. Whole-process times of `travine summary` and of a
Python script doing the same are printed too, for reference.

With --baseline-cli OTHER_TRAVINE, `travine summary` of each file is also timed against another
build of the tool (for example one built before a change to the tool itself), in --pairs
alternating pairs: the median wall and CPU time (user + system, of the tool and any child it
forks) of each, and their ratios.

Usage: /usr/bin/python3 bench/hdf5_read_vs_h5py.py [--repeat 5] [--build build] [--dir /tmp]
       [--baseline-cli PATH] [--pairs 21]
Needs Debian's python3-h5py (installed when missing).
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def ensure_h5py():
    try:
        import h5py  # noqa: F401
    except ImportError:
        subprocess.run(["apt-get", "install", "-y", "-qq", "python3-h5py"], check=True)


def make_files(folder: Path):
    import h5py
    import numpy as np
    many, big = folder / "kestrion-bench-many.h5", folder / "kestrion-bench-big.h5"
    if not many.exists():
        with h5py.File(many, "w") as f:
            values = np.arange(16, dtype="f8")
            for i in range(100):
                for j in range(10):
                    g = f.create_group(f"run{i:03d}/part{j}")
                    for k in range(10):
                        d = g.create_dataset(f"ch{k}", data=values + k)
                        d.attrs["units"] = "V"
    if not big.exists():
        with h5py.File(big, "w") as f:
            f["signal"] = np.random.default_rng(1).standard_normal(200 * 1000 * 1000 // 8)
    return many, big


H5PY_READ = r"""
import sys, time, h5py
def read_all(path):
    out, attrs = {}, {}
    with h5py.File(path, "r") as f:
        attrs[""] = dict(f.attrs)
        def visit(name, obj):
            attrs[name] = dict(obj.attrs)
            if isinstance(obj, h5py.Dataset):
                out[name] = obj[()]
        f.visititems(visit)
    return out
best = best_cpu = 1e300
for _ in range(int(sys.argv[2])):
    t, c = time.perf_counter(), time.process_time()
    n = len(read_all(sys.argv[1]))
    best_cpu = min(best_cpu, time.process_time() - c)
    best = min(best, time.perf_counter() - t)
print(f"{best:.6f} {best_cpu:.6f} {n}")
"""


def in_process(cmd):
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1]), int(out[2])


def whole_process(cmd, repeat):
    best = 1e300
    for _ in range(repeat):
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - t)
    return best


def timed_run(cmd):
    """Wall seconds and CPU seconds (user + system) of one run of cmd, its children included."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - t
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def against_baseline(baseline, cli, files, pairs):
    print(f"travine summary, this build against {baseline}: median of {pairs} alternating pairs")
    for f in files:
        runs = {"baseline": [], "this": []}
        for i in range(pairs):
            order = [("baseline", baseline), ("this", cli)]
            for name, tool in order if i % 2 == 0 else reversed(order):
                runs[name].append(timed_run([str(tool), "summary", str(f)]))
        wall = {k: statistics.median(w for w, _ in v) for k, v in runs.items()}
        cpu = {k: statistics.median(c for _, c in v) for k, v in runs.items()}
        print(f"  {f.name:28s} wall {wall['baseline']:.4f} -> {wall['this']:.4f} s "
              f"(ratio {wall['this'] / wall['baseline']:.3f})   cpu {cpu['baseline']:.4f} -> "
              f"{cpu['this']:.4f} s (ratio {cpu['this'] / cpu['baseline']:.3f})")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--baseline-cli", type=Path, help="another travine to time the tool against")
    ap.add_argument("--pairs", type=int, default=21)
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--dir", default=os.environ.get("TMPDIR", "/tmp"))
    args = ap.parse_args()
    ensure_h5py()
    timer = Path(args.build) / "bench" / "hdf5_read_time"
    cli = Path(args.build) / "bin" / "travine"
    if not timer.exists():
        sys.exit(f"missing {timer}: build the bench targets first")
    many, big = make_files(Path(args.dir))
    for f in (many, big):
        subprocess.run(f"cat '{f}' > /dev/null", shell=True, check=True)  # warm the page cache

    print(f"best of {args.repeat}, files warm; in-process read of every dataset and attribute")
    print("(wall time, and CPU time of the process, which a loaded machine disturbs less)")
    for f in (many, big):
        t, tc, nt = in_process([str(timer), str(f), str(args.repeat)])
        h, hc, nh = in_process(["/usr/bin/python3", "-c", H5PY_READ, str(f), str(args.repeat)])
        print(f"  {f.name:24s} ({nt} datasets)  travine wall {t:8.4f} s cpu {tc:8.4f} s   "
              f"h5py wall {h:8.4f} s cpu {hc:8.4f} s ({nh})")
        print(f"  {'':24s} travine / h5py: wall {t / h:.3f}, cpu {tc / hc:.3f} (bar: <= 1.2)")
    print("whole process (start-up included), for reference")
    for f in (many, big):
        t = whole_process([str(cli), "summary", str(f)], args.repeat)
        h = whole_process(["/usr/bin/python3", "-c", H5PY_READ, str(f), "1"], args.repeat)
        print(f"  {f.name:28s} travine summary {t:8.4f} s   python+h5py {h:8.4f} s   ratio {t / h:.3f}")
    if args.baseline_cli:
        against_baseline(args.baseline_cli, cli, (many, big), args.pairs)


if __name__ == "__main__":
    main()
