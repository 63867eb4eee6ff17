#!/usr/bin/python3
"""Times `travine psd` of a 100-million-sample channel against a Python script that loads the
same file with numpy and runs scipy.signal.welch, as whole processes on a warm page cache: the
median of alternating pairs, wall seconds and peak resident memory of each.

  file   a raw .sig of 100 M little-endian int16 samples (200 MB: a tone, a chirp and noise),
         the tool's native raw format and the cheapest for numpy to load;
  ours   travine psd FILE --fs 48000 --dtype int16 --segment 4096 --overlap 50 --window blackman
         (all arithmetic in float64);
  peer   numpy.fromfile(FILE, '<i2').astype(float64), then scipy.signal.welch(x, fs=48000,
         window=scipy.signal.windows.blackman(4096, sym=True), nperseg=4096, noverlap=2048,
         detrend=False): float64 as well (on int16 input scipy would compute in complex64).
         The catalogue has no Hann window; the window's values do not change either side's cost.

Goal: ours at most 0.5 x the peer's time.

Usage: /usr/bin/python3 bench/psd_vs_scipy.py [--pairs 5] [--samples 100000000] [--build build]
       [--dir /tmp] [--keep]
Needs Debian's python3-numpy and python3-scipy. The file is made in --dir and removed afterwards
unless --keep is given (then the next run reuses it).
"""
import argparse
import os
import statistics
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
from summary_vs_peers import PY, run  # noqa: E402

MAKE = """
import sys, numpy as np
n, path = int(sys.argv[1]), sys.argv[2]
rng = np.random.default_rng(1)
with open(path, "wb") as out:
    for first in range(0, n, 10_000_000):
        m = np.arange(first, min(n, first + 10_000_000), dtype=np.float64)
        x = 6000 * np.sin(0.01 * m) + 3000 * np.sin(1e-9 * m * m) + 1000 * rng.standard_normal(m.size)
        out.write(x.astype("<i2").tobytes())
"""
PEER = """
import sys, numpy as np, scipy.signal as signal
x = np.fromfile(sys.argv[1], dtype="<i2").astype(np.float64)
f, p = signal.welch(x, fs=48000.0, window=signal.windows.blackman(4096, sym=True), nperseg=4096,
                    noverlap=2048, detrend=False)
print(p.sum())
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pairs", type=int, default=5)
    ap.add_argument("--samples", type=int, default=100_000_000)
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--dir", default=os.environ.get("TMPDIR", "/tmp"))
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    travine = Path(args.build).resolve() / "bin" / "travine"
    path = Path(args.dir) / f"kestrion-psd-{args.samples}.sig"
    if not path.exists():
        subprocess.run([PY, "-c", MAKE, str(args.samples), str(path)], check=True)
    try:
        ours = [str(travine), "psd", str(path), "--fs", "48000", "--dtype", "int16", "--segment",
                "4096", "--overlap", "50", "--window", "blackman"]
        peer = [PY, "-c", PEER, str(path)]
        run(ours), run(peer)  # warm the page cache and both programs
        pairs = [(run(ours), run(peer)) for _ in range(args.pairs)]
        print(f"psd of {args.samples:,} int16 samples, segment 4096, 50 % overlap "
              f"(median of {args.pairs} alternating pairs; load {os.getloadavg()[0]:.1f})")
        for side, name in enumerate(["travine psd", "numpy + welch"]):
            wall = statistics.median(pair[side][0] for pair in pairs)
            memory = max(pair[side][1] for pair in pairs)
            print(f"  {name:16s} {wall:7.3f} s   peak RSS {memory:8.1f} MiB")
        ratio = statistics.median(ours[0] / peer[0] for ours, peer in pairs)
        print(f"  time ratio (median of the pairs' ratios) {ratio:.3f}   (goal <= 0.5)")
    finally:
        if not args.keep:
            path.unlink(missing_ok=True)


if __name__ == "__main__":
    sys.exit(main())
