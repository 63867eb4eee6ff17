#!/usr/bin/python3
"""Writes mat_expected.json: what scipy.io.loadmat (squeeze_me=True) reports for every classic
MAT file of the shared conformance folder: variable names in order, and for each value its kind,
shape and element type, recursively for structs and cells. Run with Debian's python3-scipy:

    /usr/bin/python3 tests/data/make_mat_expected.py ../shared/testdata/matlab-classic \
        > tests/data/mat_expected.json
"""
import json
import os
import sys

import numpy as np
import scipy
import scipy.io
import scipy.sparse
from scipy.io.matlab import MatlabFunction, MatlabObject, MatlabOpaque


def dtype_name(dtype):
    """The conventional name, whatever the byte order the file used."""
    if dtype.kind == "U":
        return "<U%d" % (dtype.itemsize // 4)
    if dtype.kind == "S":
        return "|S%d" % dtype.itemsize
    return str(dtype.newbyteorder("="))


def describe(v):
    if isinstance(v, bool):
        return {"t": "bool"}
    if isinstance(v, int):
        return {"t": "int"}
    if isinstance(v, float):
        return {"t": "float"}
    if isinstance(v, complex):
        return {"t": "complex"}
    if isinstance(v, str):
        return {"t": "str"}
    if scipy.sparse.issparse(v):
        return {"t": "sparse", "shape": list(v.shape), "dtype": dtype_name(v.dtype)}
    if isinstance(v, (MatlabFunction, MatlabOpaque)):
        return {"t": "other"}
    if isinstance(v, np.ndarray):
        if v.dtype.names is not None:  # struct (or old-style object) array
            items = [
                {"t": "struct", "fields": {n: describe(e[n]) for n in v.dtype.names}}
                for e in v.flatten(order="F")
            ]
            if v.ndim == 0:
                return items[0]
            return {"t": "seq", "items": items}
        if v.dtype == object:
            items = [describe(e) for e in v.flatten(order="F")]
            return {"t": "seq", "items": items}
        return {"t": "array", "shape": list(v.shape), "dtype": dtype_name(v.dtype)}
    return {"t": "other", "type": type(v).__name__}


def main():
    folder = sys.argv[1]
    out = {"scipy": scipy.__version__, "files": {}}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".mat"):
            continue
        try:
            d = scipy.io.loadmat(os.path.join(folder, name), squeeze_me=True)
        except Exception as e:  # noqa: BLE001 - the table records which files fail
            out["files"][name] = {"error": type(e).__name__ + ": " + str(e)[:200]}
            continue
        vars_ = {k: describe(v) for k, v in d.items() if not k.startswith("__")}
        out["files"][name] = {"names": list(vars_.keys()), "vars": vars_,
                              "version": str(d.get("__version__", ""))}
    json.dump(out, sys.stdout, indent=1, sort_keys=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
