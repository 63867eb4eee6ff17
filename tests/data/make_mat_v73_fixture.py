#!/usr/bin/python3
"""Writes mat_v73_small.mat: an HDF5 file laid out as MATLAB saves -v7.3 files (a 512-byte text
header in the user block, MATLAB_class attributes, column-major storage, cells as object
references into #refs#). Run with Debian's python3-h5py:

    /usr/bin/python3 tests/data/make_mat_v73_fixture.py tests/data/mat_v73_small.mat
"""
import sys

import h5py
import numpy as np

path = sys.argv[1]
with h5py.File(path, "w", userblock_size=512, libver="earliest") as f:
    def cls(obj, name):
        obj.attrs["MATLAB_class"] = np.bytes_(name)

    d = f.create_dataset("dt", data=np.array([[1e-4]]))
    cls(d, "double")
    # A 3x4 MATLAB matrix is stored as 4x3 (column-major).
    d = f.create_dataset("m", data=np.arange(12, dtype=np.float64).reshape(4, 3))
    cls(d, "double")
    d = f.create_dataset("word", data=np.array([[ord(c)] for c in "abc"], dtype=np.uint16))
    cls(d, "char")
    # A 2x3 char matrix ['ace'; 'bdf'] stored column by column: a b c d e f.
    d = f.create_dataset("grid", data=np.array([[ord("a"), ord("b")], [ord("c"), ord("d")],
                                                [ord("e"), ord("f")]], dtype=np.uint16))
    cls(d, "char")
    d = f.create_dataset("flags", data=np.array([[1], [0], [1]], dtype=np.uint8))
    cls(d, "logical")
    g = f.create_group("s")
    cls(g, "struct")
    d = g.create_dataset("a", data=np.array([[2.5]]))
    cls(d, "double")
    inner = g.create_group("b")
    cls(inner, "struct")
    d = inner.create_dataset("c", data=np.array([[7]], dtype=np.int16))
    cls(d, "int16")
    refs = f.create_group("#refs#")
    r1 = refs.create_dataset("a", data=np.array([[1.0], [2.0]]))
    cls(r1, "double")
    r2 = refs.create_dataset("b", data=np.array([[ord("x")]], dtype=np.uint16))
    cls(r2, "char")
    ref_type = h5py.special_dtype(ref=h5py.Reference)
    c = f.create_dataset("c", (2, 1), dtype=ref_type)
    c[0, 0] = r1.ref
    c[1, 0] = r2.ref
    cls(c, "cell")

with open(path, "r+b") as f:
    header = b"MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: Tue Dec 15 00:00:00 2026 HDF5 schema 1.00 ."
    f.write(header.ljust(116, b" ") + b"\0" * 8 + b"\x00\x02IM")
