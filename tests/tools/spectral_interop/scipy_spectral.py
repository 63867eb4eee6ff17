"""scipy.signal's Welch spectrum or spectrogram of a raw sample file, printed as JSON: the peer the
tool's psd and spectrogram are checked against.

usage: scipy_spectral.py psd|spectrogram SAMPLES DTYPE FS WINDOW N STEP [SCALING]

SAMPLES holds little-endian samples of DTYPE; WINDOW the N window samples as little-endian
float64. Segments or frames of N samples start every STEP samples; nothing is detrended.
"""

import json
import sys

import numpy as np
import scipy.signal as signal


def main(argv):
    kind, samples, dtype, fs, window, n, step = argv[1:8]
    x = np.fromfile(samples, dtype=np.dtype(dtype).newbyteorder("<")).astype(np.float64)
    w = np.fromfile(window, dtype="<f8")
    fs, n, step = float(fs), int(n), int(step)
    if kind == "psd":
        f, p = signal.welch(x, fs=fs, window=w, nperseg=n, noverlap=n - step, detrend=False,
                            scaling=argv[8])
        out = {"frequency": f.tolist(), "psd": p.tolist()}
    else:
        f, t, s = signal.spectrogram(x, fs=fs, window=w, nperseg=n, noverlap=n - step,
                                     detrend=False, scaling="density", mode="psd")
        out = {"time": t.tolist(), "frequency": f.tolist(), "power": s.T.tolist()}
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv)
