"""Dumps an HDF5 file as JSON, read with h5py: the root attributes, then every group and dataset
in visit order with its attributes, and for datasets shape, element type, filter, chunks and values.
Strings are decoded, NaN is "NaN", complex numbers are [re, im]."""

import json
import math
import sys

import h5py
import numpy as np


def plain(x):
    if isinstance(x, np.ndarray):
        return [plain(v) for v in x.tolist()] if x.ndim else plain(x[()])
    if isinstance(x, np.generic):
        return plain(x.item())
    if isinstance(x, bytes):
        return x.decode("utf-8", "replace")
    if isinstance(x, float) and math.isnan(x):
        return "NaN"
    if isinstance(x, complex):
        return [plain(x.real), plain(x.imag)]
    if isinstance(x, (list, tuple)):
        return [plain(v) for v in x]
    return x


def attrs_of(obj):
    return {name: plain(obj.attrs[name]) for name in obj.attrs}


def dtype_name(ds):
    info = h5py.check_string_dtype(ds.dtype)
    if info is not None:
        return "str" if info.length is None and info.encoding == "utf-8" else "bytes"
    return str(ds.dtype)


def values_of(ds):
    if h5py.check_string_dtype(ds.dtype) is not None:
        return plain(ds.asstr()[()])
    return plain(ds[()])


def main(path):
    out = {"attrs": None, "objects": []}
    with h5py.File(path, "r") as f:
        out["attrs"] = attrs_of(f)

        def visit(name, obj):
            entry = {"path": name, "attrs": attrs_of(obj)}
            if isinstance(obj, h5py.Group):
                entry["kind"] = "group"
            else:
                entry.update(kind="dataset", shape=list(obj.shape), dtype=dtype_name(obj),
                             compression=obj.compression, compression_opts=obj.compression_opts,
                             chunks=list(obj.chunks) if obj.chunks else None, values=values_of(obj))
            out["objects"].append(entry)

        f.visititems(visit)
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
