#!/usr/bin/python3
"""Writes the small HDF5 fixtures in tests/data/hdf5/ with h5py, an independent writer.

Run with Debian's interpreter and python3-h5py:  /usr/bin/python3 tests/data/make_hdf5_fixtures.py
The files are committed; the tests never run this script.
"""
from pathlib import Path

import h5py
import numpy as np

OUT = Path(__file__).resolve().parent / "hdf5"
UTF8 = h5py.string_dtype("utf-8")
ASCII = h5py.string_dtype("ascii")


def new(name):
    # Fixed creation settings so that the bytes do not change between runs.
    return h5py.File(OUT / name, "w", libver="earliest", track_order=False)


def types_file():
    with new("types.h5") as f:
        for name in ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64"]:
            info = np.iinfo(name)
            f[name] = np.array([info.min, 0, info.max], dtype=name)
        f["float16"] = np.array([0.5, -1.25, 65504.0], dtype="f2")
        f["float32"] = np.array([0.1, -2.5, np.inf], dtype="f4")
        f["float64"] = np.array([0.1, np.nan, -1e300], dtype="f8")
        f["float64_be"] = np.array([1.5, -2.0], dtype=">f8")
        f["int32_be"] = np.array([1, -2, 300000], dtype=">i4")
        f["complex64"] = np.array([1 + 2j, -0.5j], dtype="c8")
        f["complex128"] = np.array([3 - 4j], dtype="c16")
        f.create_dataset("complex_realimag", data=np.array([(1.0, 2.0)], dtype=[("real", "<f8"), ("imag", "<f8")]))
        f["bool"] = np.array([True, False, True])
        f["fixed_ascii"] = np.array([b"ab", b"hello", b""], dtype="S5")
        f["vlen_utf8"] = np.array(["grüße", "", "x"], dtype=UTF8)
        f["vlen_ascii"] = np.array([b"one", b"two"], dtype=ASCII)
        f["vlen_bad_utf8"] = np.array([b"ok\xff"], dtype=ASCII)
        f["matrix"] = np.arange(24, dtype="i2").reshape(2, 3, 4)
        f["empty"] = np.zeros((0,), dtype="f8")
        f["empty_2d"] = np.zeros((3, 0), dtype="i4")
        f["scalar_float"] = np.float64(8000.0)
        f["scalar_int"] = np.int32(-7)
        f["scalar_bool"] = np.bool_(True)
        f["scalar_text"] = "int16"  # a variable-length UTF-8 string
        f.create_dataset("scalar_bytes", data=np.bytes_(b"raw"))
        f.create_dataset("null", data=h5py.Empty("f8"))
        enum = h5py.enum_dtype({"RED": 0, "GREEN": 1, "BLUE": 7}, basetype="u1")
        f.create_dataset("enum", data=np.array([0, 7, 1], dtype="u1"), dtype=enum)
        f.create_dataset("compound", data=np.array([(1, 2.5, b"ab"), (-3, 0.0, b"c")],
                                                 dtype=[("id", "<i4"), ("value", "<f8"), ("tag", "S2")]))
        array_type = h5py.h5t.array_create(h5py.h5t.IEEE_F32LE, (3,))
        dsid = h5py.h5d.create(f.id, b"array_elem", array_type, h5py.h5s.create_simple((2,)))
        dsid.write(h5py.h5s.ALL, h5py.h5s.ALL, np.arange(6, dtype="<f4").reshape(2, 3), mtype=array_type)
        f.create_dataset("vlen_int", (2,), dtype=h5py.vlen_dtype("i4"))
        f["vlen_int"][0] = np.array([1, 2, 3], dtype="i4")
        f["vlen_int"][1] = np.array([], dtype="i4")
        f.create_dataset("opaque", data=np.void(b"\x01\x02"))
        refs = f.create_dataset("refs", (2,), dtype=h5py.ref_dtype)
        refs[0] = f["int8"].ref
        refs[1] = f["/"].ref
        f["int8"].attrs["units"] = "counts"
        f["time_ns"] = np.array([0, 1_000_000_000], dtype="i8")
        f["time_ns"].attrs["units"] = "ns since 1970-01-01"
        f["time_scalar"] = np.int64(86_400_000_000_000)
        f["time_scalar"].attrs["kind"] = "datetime64[ns]"
        f["kind_string"] = np.array([b"a", b"b\xc3\xa9"], dtype="S3")
        f["kind_string"].attrs["kind"] = "string"


def structure_file():
    with new("structure.h5") as f:
        f.attrs["title"] = "structure fixture"
        f.attrs["version"] = np.int64(3)
        f.attrs["ratio"] = 0.5
        f.attrs["flag"] = np.bool_(True)
        f.attrs["shape"] = np.array([1000], dtype="i8")
        f.attrs["labels"] = np.array(["a", "b"], dtype=UTF8)
        f.attrs["fixed"] = np.bytes_(b"fixed bytes")
        f.attrs["gains"] = np.array([0.5, 2.0], dtype="f4")
        g1 = f.create_group("g1")
        g2 = f.create_group("g2")
        g1["x"] = np.array([1.0, 2.0, 3.0])
        g2["x"] = np.array([4, 5], dtype="i4")
        g2["x"].attrs["shape"] = np.array([2], dtype="i8")
        g2["x"].attrs["note"] = "second x"
        g1["y"] = np.array([10, 20], dtype="u2")
        nested = g1.create_group("deeper")
        nested["z"] = np.float32(1.5)
        # The same dataset under a second hard link is visited once, under its first name.
        g2["also_y"] = g1["y"]
        # A hard link from a subgroup back to the root makes a cycle of groups.
        nested["root_again"] = f["/"]
        # Soft links, one of them back to an ancestor, are not followed.
        g1["loop"] = h5py.SoftLink("/g1")
        f["dangling"] = h5py.SoftLink("/nowhere")
        f["outside"] = h5py.ExternalLink("other.h5", "/data")
        f["a_top"] = np.array(["p", "q"], dtype=UTF8)


def plain_file():
    with new("no_root_attrs.h5") as f:
        f["signal"] = np.array([0.25, -0.5], dtype="f8")


def huge_file():
    # Declares 2**50 float64 values (8 PiB) in chunks that were never written: a few KiB on disk.
    with new("huge_declared.h5") as f:
        f.create_dataset("huge", shape=(2**50,), dtype="f8", chunks=(1024,), maxshape=(None,))


def contiguous_storage_file():
    # "lying": 1001 float64 values written contiguously, then the dataspace patched to declare
    # 2**30 of them (8 GiB) in a file of a few KiB. "unwritten": contiguous storage never
    # allocated, which reads as the fill value.
    path = OUT / "contiguous_storage.h5"
    with new(path.name) as f:
        f.create_dataset("lying", data=np.arange(1001, dtype="f8"))
        dcpl = h5py.h5p.create(h5py.h5p.DATASET_CREATE)
        dcpl.set_layout(h5py.h5d.CONTIGUOUS)
        dcpl.set_alloc_time(h5py.h5d.ALLOC_TIME_LATE)
        dcpl.set_fill_value(np.array(1.5, dtype="f8"))
        h5py.h5d.create(f.id, b"unwritten", h5py.h5t.IEEE_F64LE, h5py.h5s.create_simple((4,)), dcpl=dcpl)
    data = bytearray(path.read_bytes())
    # Version 1 dataspace message of rank 1: version, rank, flags, 5 reserved bytes, then the
    # dimension and, with flag 1, the maximum dimension, 8 bytes each.
    declared = (1001).to_bytes(8, "little")
    for flags in (0, 1):
        head = bytes([1, 1, flags]) + bytes(5) + declared
        at = data.find(head)
        if at >= 0:
            assert data.find(head, at + 1) < 0
            patched = (2**30).to_bytes(8, "little")
            data[at + 8:at + 16] = patched
            if flags:
                data[at + 16:at + 24] = patched
            path.write_bytes(bytes(data))
            return
    raise RuntimeError("dataspace message not found")


def variables_layout(name, with_names=True):
    with new(name) as f:
        f.attrs["description"] = "Data vectors converted from Apache Parquet"
        f.attrs["source_format"] = "parquet"
        f.attrs["source_path"] = "/data/in/table.parquet"
        f.attrs["source_name"] = "table.parquet"
        f.attrs["n_samples"] = np.int64(3)
        f.attrs["n_variables"] = np.int64(6)
        g = f.create_group("variables")
        # Table order differs from the name order of the datasets.
        columns = [
            ("zeta", "zeta", np.array([3.0, 2.0, 1.0]), {}),
            ("a/b", "a_b", np.array([1, 2, 3], dtype="i8"), {}),
            ("a:b", "a_b_2", np.array([4, 5, 6], dtype="i8"), {}),
            ("flag", "flag", np.array([True, False, True]), {}),
            ("text", "text", np.array(["x", "", "z"], dtype=UTF8), {"kind": "string"}),
            ("timestamp", "timestamp", np.array([0, 1_500_000_000, -(2**63)], dtype="i8"),
             {"units": "ns since 1970-01-01", "kind": "datetime64[ns]"}),
        ]
        for original, safe, data, extra in columns:
            ds = g.create_dataset(safe, data=data)
            ds.attrs["original_name"] = original
            ds.attrs["shape"] = np.array(data.shape, dtype="i8")
            ds.attrs["dtype_original"] = "datetime64[ns]" if "units" in extra else ("object" if data.dtype.kind == "O" else str(data.dtype))
            for k, v in extra.items():
                ds.attrs[k] = v
        if with_names:
            f["variable_names"] = np.array([c[0] for c in columns], dtype=UTF8)


def main():
    OUT.mkdir(exist_ok=True)
    types_file()
    structure_file()
    plain_file()
    huge_file()
    contiguous_storage_file()
    variables_layout("table.h5")
    variables_layout("table_no_names.hdf5", with_names=False)
    with new("other_layout.h5") as f:
        f["data"] = np.arange(4, dtype="i4")


if __name__ == "__main__":
    main()
