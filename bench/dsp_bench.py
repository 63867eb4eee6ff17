#!/usr/bin/python3
"""Runs bench_dsp once and checks the spectral numerics against their speed bars, side by side:

- the 65536-point forward transform against FFTW's FFTW_ESTIMATE plan of the same size (complex
  input, the same n outputs): at most 2x;
- one time-frequency refresh (8 channels, N = 65536, taper plus magnitude and phase): 20 ms;
- building the "Ultraspherical" window for L = 65536: 100 ms.

Medians over --repetitions runs, CPU time (the process's own time, which is what a busy machine
distorts least) and wall time.

Usage: /usr/bin/python3 bench/dsp_bench.py [--bench build/bench/bench_dsp] [--repetitions 5]
"""
import argparse
import json
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def run(bench: Path, repetitions: int) -> dict:
    out = subprocess.run(
        [str(bench), "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
         "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True).stdout
    doc = json.loads(out)
    medians = {}
    for b in doc["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b
    return doc["context"], medians


def ms(b: dict, key: str) -> float:
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b[key] * scale


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=str(ROOT / "build" / "bench" / "bench_dsp"))
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()
    context, m = run(Path(args.bench), args.repetitions)
    print(f"{context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz, "
          f"load average {context.get('load_avg')}")
    print(f"{'benchmark':48} {'cpu ms':>10} {'wall ms':>10}")
    for name, b in m.items():
        print(f"{name:48} {ms(b, 'cpu_time'):10.3f} {ms(b, 'real_time'):10.3f}")

    ok = True
    print()
    ours = m["BM_OurForwardTransform/65536"]
    fftw = m["BM_FftwEstimateComplex/65536"]
    for key, label in (("cpu_time", "cpu"), ("real_time", "wall")):
        ratio = ms(ours, key) / ms(fftw, key)
        print(f"forward 65536 / FFTW_ESTIMATE ({label}): {ratio:.2f}x (bar 2x)")
        ok &= label == "wall" or ratio <= 2.0
    refresh = ms(m["BM_TimeFrequencyRefresh"], "cpu_time")
    print(f"time-frequency refresh, 8 x 65536, magnitude+phase: {refresh:.2f} ms cpu (bar 20 ms)")
    ok &= refresh <= 20.0
    ultra = ms(m["BM_CatalogueWindow/ultraspherical/65536"], "cpu_time")
    print(f"Ultraspherical window, L = 65536: {ultra:.2f} ms cpu (bar 100 ms)")
    ok &= ultra <= 100.0
    print("all bars met" if ok else "SOME BARS MISSED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
