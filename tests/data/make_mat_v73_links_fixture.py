#!/usr/bin/python3
"""Writes mat_v73_links.mat: a v7.3 MAT-file whose groups are linked as MATLAB never links them
but a damaged file can: a struct that contains itself, and a chain of 40 structs in which each
links the next twice (decoding every path would visit 2**40 structs). Run with Debian's
python3-h5py:

    /usr/bin/python3 tests/data/make_mat_v73_links_fixture.py tests/data/mat_v73_links.mat
"""
import sys

import h5py
import numpy as np

path = sys.argv[1]
with h5py.File(path, "w", userblock_size=512, libver="earliest") as f:
    def cls(obj, name):
        obj.attrs["MATLAB_class"] = np.bytes_(name)

    loop = f.create_group("loop")
    cls(loop, "struct")
    d = loop.create_dataset("x", data=np.array([[1.0]]))
    cls(d, "double")
    loop["self"] = loop

    chain = [f.create_group("chain")]
    for level in range(40):
        cls(chain[-1], "struct")
        nxt = chain[-1].create_group("left")
        chain[-1]["right"] = nxt
        chain.append(nxt)
    cls(chain[-1], "struct")
    d = chain[-1].create_dataset("end", data=np.array([[7.0]]))
    cls(d, "double")

with open(path, "r+b") as f:
    header = b"MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: Tue Dec 15 00:00:00 2026 HDF5 schema 1.00 ."
    f.write(header.ljust(116, b" ") + b"\0" * 8 + b"\x00\x02IM")
