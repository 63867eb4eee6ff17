"""Reads MAT-files with scipy.io.loadmat and prints, as one JSON list, every file's variables.

Each value becomes {"kind", "class", "shape", ...}: numeric and logical arrays give their element
type and their elements in row-major order (non-finite reals as the texts "nan", "inf", "-inf";
complex numbers as [re, im]), char arrays their strings, cell arrays their items in row-major
order, and structs their fields in stored order.
"""
import json
import math
import sys

import numpy as np
import scipy.io


def number(x):
    if isinstance(x, complex):
        return [number(x.real), number(x.imag)]
    if isinstance(x, float) and not math.isfinite(x):
        return "nan" if math.isnan(x) else ("inf" if x > 0 else "-inf")
    return x


def describe(value):
    shape = list(value.shape)
    if value.dtype.names:
        fields = {name: describe(value[0, 0][name]) for name in value.dtype.names}
        return {"kind": "struct", "shape": shape, "fields": fields}
    if value.dtype == object:
        return {"kind": "cell", "shape": shape, "items": [describe(x) for x in value.flatten()]}
    if value.dtype.kind == "U":
        return {"kind": "char", "shape": shape, "texts": [str(x) for x in value.flatten()]}
    return {"kind": "numeric", "class": str(value.dtype), "shape": shape,
            "values": [number(x) for x in value.flatten().tolist()]}


def dump(path):
    contents = scipy.io.loadmat(path)
    out = {"header": contents["__header__"].decode("latin-1"), "names": [], "variables": {}}
    for name, value in contents.items():
        if name.startswith("__"):
            continue
        out["names"].append(name)
        out["variables"][name] = describe(value)
    return out


def main():
    json.dump([dump(path) for path in sys.argv[1:]], sys.stdout)


if __name__ == "__main__":
    main()
