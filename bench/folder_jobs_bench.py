#!/usr/bin/python3
"""Folder conversions on one process, on worker processes and on a Dask LocalCluster.

Makes two folders in a scratch folder (default /tmp/travine-folder-jobs, removed at the end):
  csv/  10,000 CSV files of 1,000 rows x 4 columns
  mat/  200 MAT-files of 8 MB (one float64 waveform of 1,000,000 samples and a scalar)
and converts each to Parquet with
  travine convert SRC DEST --to parquet --jobs 1      (one process)
  travine convert SRC DEST --to parquet --jobs 2      (two worker processes)
  travine.dask.convert_folder(SRC, DEST, to="parquet", client=<LocalCluster of 2 processes>)
in alternating rounds, and prints the median wall time of each, the ratios the quality bars name
(--jobs 2 / --jobs 1, Dask / --jobs 2), the peak resident memory of the largest process of a
tool run (a worker, or the tool itself with --jobs 1), the CPU time of the tool runs (user and
system, workers included) and the load average before and after.

Every run writes into a new destination folder, as a user converts into a new folder; the
outputs are all removed at the end. (Deleting thousands of files between runs and writing as many
again at once would time the file system's reuse of the freed inodes, not the conversion: ext4
then spends most of a run skipping recently deleted inodes, one writer at a time.)

Needs: build/bin/travine and build/python (./test builds them), python3-numpy, python3-scipy,
python3-distributed, time (GNU time, /usr/bin/time).

    /usr/bin/python3 bench/folder_jobs_bench.py [--scratch DIR] [--rounds 3] [--csv-files 10000]
        [--mat-files 200] [--keep]
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import time

import numpy as np
import scipy.io

REPOSITORY = pathlib.Path(__file__).resolve().parents[1]
BUILD = REPOSITORY / "build"
sys.path.insert(0, str(BUILD / "python"))

import travine.dask  # noqa: E402
import distributed  # noqa: E402


def make_csv_folder(folder, count):
    folder.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(1)
    header = "time,a,b,c\n"
    for i in range(count):
        data = rng.standard_normal((1000, 4))
        data[:, 0] = np.arange(1000) / 1000.0
        rows = "\n".join(",".join("%.6g" % v for v in row) for row in data)
        (folder / ("rec%05d.csv" % i)).write_text(header + rows + "\n")


def make_mat_folder(folder, count):
    folder.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(2)
    for i in range(count):
        scipy.io.savemat(folder / ("run%03d.mat" % i),
                         {"signal": rng.standard_normal(1_000_000), "fs": 10000.0})


def run_tool(src, dest, jobs, scratch):
    """Wall time, CPU seconds and peak resident KiB of the largest process of one tool run."""
    # GNU time waits for the tool and reports the usage of the tool and the workers it waited for:
    # CPU time summed, the largest peak. (A process started from this one would report at least
    # this interpreter's own peak, which its memory counts until the tool replaces it.)
    usage = scratch / "usage.txt"
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-o", str(usage), "-f", "%U %S %M", str(BUILD / "bin" / "travine"),
                    "convert", str(src), str(dest), "--to", "parquet", "--from", src.name, "--jobs",
                    str(jobs), "--quiet"], check=True)
    wall = time.perf_counter() - start
    user, system, peak_kib = usage.read_text().split()[-3:]
    return wall, float(user) + float(system), int(peak_kib)


def run_dask(client, src, dest):
    start = time.perf_counter()
    travine.dask.convert_folder(str(src), str(dest), to="parquet", client=client, source_format=src.name,
                                verbose=False)
    return time.perf_counter() - start


def worker_peak_mib(client):
    return max(info["metrics"]["memory"] for info in client.scheduler_info()["workers"].values()) / 2**20


def bench(name, src, scratch, rounds, client):
    times = {"jobs1": [], "jobs2": [], "dask": []}
    cpu = {"jobs1": [], "jobs2": []}
    peaks = {"jobs1": 0, "jobs2": 0}
    outputs = scratch / ("out-" + src.name)
    try:
        for r in range(rounds):
            # Alternate the order so that a change of load weighs on all three alike.
            order = ["jobs1", "jobs2", "dask"] if r % 2 == 0 else ["dask", "jobs2", "jobs1"]
            for kind in order:
                dest = outputs / ("%s-%d" % (kind, r))  # a new folder for every run
                if kind == "dask":
                    times[kind].append(run_dask(client, src, dest))
                else:
                    wall, seconds, peak = run_tool(src, dest, 1 if kind == "jobs1" else 2, scratch)
                    times[kind].append(wall)
                    cpu[kind].append(seconds)
                    peaks[kind] = max(peaks[kind], peak)
    finally:
        shutil.rmtree(outputs, ignore_errors=True)
    med = {k: statistics.median(v) for k, v in times.items()}
    print("%s: median wall of %d rounds: --jobs 1 %.2f s, --jobs 2 %.2f s, Dask %.2f s" %
          (name, rounds, med["jobs1"], med["jobs2"], med["dask"]))
    print("  all rounds: " + "; ".join("%s %s" % (k, ", ".join("%.2f" % t for t in v)) for k, v in times.items()))
    print("  --jobs 2 / --jobs 1 = %.2f (bar: at most 0.6); Dask / --jobs 2 = %.2f (bar: at most 1.3)" %
          (med["jobs2"] / med["jobs1"], med["dask"] / med["jobs2"]))
    print("  CPU time (user + system) of the tool runs, median: --jobs 1 %.2f s, --jobs 2 %.2f s" %
          (statistics.median(cpu["jobs1"]), statistics.median(cpu["jobs2"])))
    print("  peak resident memory of one process: --jobs 1 %.0f MiB, --jobs 2 %.0f MiB; Dask worker now %.0f MiB" %
          (peaks["jobs1"] / 1024, peaks["jobs2"] / 1024, worker_peak_mib(client)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--scratch", default="/tmp/travine-folder-jobs")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--csv-files", type=int, default=10000)
    parser.add_argument("--mat-files", type=int, default=200)
    parser.add_argument("--keep", action="store_true", help="leave the scratch folder in place")
    args = parser.parse_args()
    scratch = pathlib.Path(args.scratch)
    print("load average before: %.2f %.2f %.2f on %d cores" % (*os.getloadavg(), os.cpu_count()))
    try:
        start = time.perf_counter()
        make_csv_folder(scratch / "csv", args.csv_files)
        make_mat_folder(scratch / "mat", args.mat_files)
        print("made the folders in %.0f s" % (time.perf_counter() - start))
        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True)
        client = distributed.Client(cluster)
        try:
            if args.csv_files:
                bench("%d CSV files" % args.csv_files, scratch / "csv", scratch, args.rounds, client)
            if args.mat_files:
                bench("%d MAT-files" % args.mat_files, scratch / "mat", scratch, args.rounds, client)
        finally:
            client.close()
            cluster.close()
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
