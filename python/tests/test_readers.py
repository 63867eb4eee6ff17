"""Each reader against numpy, h5py, scipy and pandas reading the same files: values, element
types and shapes."""

import io

import h5py
import numpy as np
import pandas as pd
import pytest
import scipy.io

import travine
from conftest import TABLE_COLUMNS


def assert_same_array(ours, theirs):
    theirs = np.asarray(theirs)
    assert ours.shape == theirs.shape
    assert ours.dtype == theirs.dtype.newbyteorder("=")
    np.testing.assert_array_equal(ours, theirs)


@pytest.mark.parametrize("dtype, stored", [
    ("int16", "<i2"), (" Float ", "<f4"), ("i16", "<i2"), (np.float32, "<f4"), (np.dtype("int16"), "<i2"),
])
def test_raw_signal_file_reads_as_numpy_fromfile(tmp_path, dtype, stored):
    path = tmp_path / "s.sig"
    (np.arange(-700, 700) * 11).astype(stored).tofile(path)
    f = travine.read_raw_signal_file(path, 250.0, dtype=dtype)
    assert_same_array(f.signal, np.fromfile(path, dtype=stored))
    assert (f.n_samples, f.fs, f.dt) == (1400, 250.0, 1 / 250.0)
    assert_same_array(f.time, np.arange(1400) * (1 / 250.0))
    assert f.T == 1400 * (1 / 250.0)


CSV_CASES = {
    "integers and reals": ("a,b\n1,2.5\n3,-4.75\n", {}, {}),
    "missing integer becomes NaN": ("a,b\n1,x\n,y\n7,z\n", {}, {}),
    "truth words": ("flag,n\nTrue,1\nFalse,2\n", {}, {}),
    "semicolons guessed": ("a;b\n1;2\n3;4\n", {}, {"sep": ";"}),
    "tabs given": ("a\tb\n1.5\t2\n", {"delimiter": "\t"}, {"sep": "\t"}),
    "quoted text": ('name,v\n"x, y",1\n"z",2\n', {}, {}),
    "leading comments": ("# made by a logger\nt,v\n0,1\n1,2\n", {}, {"comment": "#"}),
    "no header row": ("1,2\n3,4\n", {"has_header": False}, {"header": None}),
    "column subset in request order": ("a,b,c\n1,2,3\n", {"columns": ["c", "a"]}, {"usecols": ["c", "a"]}),
}


@pytest.mark.parametrize("text, ours, theirs", CSV_CASES.values(), ids=CSV_CASES.keys())
def test_csv_file_reads_as_pandas(tmp_path, text, ours, theirs):
    path = tmp_path / "t.csv"
    path.write_text(text)
    f = travine.read_csv_file(path, **ours)
    frame = pd.read_csv(path, float_precision="round_trip", **theirs)
    if "usecols" in theirs:
        frame = frame[theirs["usecols"]]
    if theirs.get("header", 0) is None:
        frame.columns = [f"col_{i}" for i in range(frame.shape[1])]
    assert f.variable_names == list(frame.columns)
    for name in frame.columns:
        column = frame[name].to_numpy()
        if column.dtype == object:
            assert f.get(name).dtype == object
            assert f.get(name).tolist() == column.tolist()
        else:
            assert_same_array(f.get(name), column)


def test_numeric_csv_reads_every_real_as_pandas_does(tmp_path):
    rng = np.random.default_rng(7)
    values = rng.standard_normal((2000, 8)) * 10.0 ** rng.integers(-6, 6, (2000, 8))
    path = tmp_path / "numbers.csv"
    pd.DataFrame(values, columns=[f"c{i}" for i in range(8)]).to_csv(path, index=False, float_format="%.17g")
    f = travine.read_csv_file(path)
    frame = pd.read_csv(path, float_precision="round_trip")
    for name in frame.columns:
        assert_same_array(f.get(name), frame[name].to_numpy())


HDF5_TYPES = ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64",
              "float16", "float32", "float64", "complex64", "complex128"]
HDF5_SHAPES = [(), (7,), (3, 4), (2, 3, 4)]


@pytest.mark.parametrize("shape", HDF5_SHAPES, ids=str)
@pytest.mark.parametrize("dtype", HDF5_TYPES)
def test_hdf5_quantities_read_as_h5py(tmp_path, dtype, shape):
    path = tmp_path / "q.h5"
    data = (np.arange(int(np.prod(shape))) % 100).astype(dtype).reshape(shape)
    with h5py.File(path, "w") as h:
        h.create_dataset("plain/x", data=data)
        if shape:
            h.create_dataset("deflated/x", data=data, chunks=True, compression="gzip")
    contents = travine.read_hdf5_quantities(path)
    with h5py.File(path, "r") as h:
        for name in contents.dataset_names:
            assert_same_array(contents.get(name), h[name][()])


def test_hdf5_attributes_and_texts_read_as_h5py(tmp_path):
    path = tmp_path / "a.h5"
    with h5py.File(path, "w") as h:
        h.attrs["title"] = "run 7"
        h["names"] = np.array(["alpha", "béta"], dtype=h5py.string_dtype("utf-8"))
        h["volts"] = np.linspace(0, 1, 5)
        h["volts"].attrs["unit"] = "V"
        h["volts"].attrs["gain"] = 2.5
    contents = travine.read_hdf5_quantities(path)
    with h5py.File(path, "r") as h:
        assert contents.attributes[""]["title"] == h.attrs["title"]
        assert contents.attributes["volts"] == dict(h["volts"].attrs)
        names = contents.get("names")
        assert [str(n) for n in names] == [s.decode() for s in h["names"][()]]
    assert travine.list_hdf5_quantities(path) == ["names", "volts"]
    info = {q.path: q for q in travine.list_hdf5_quantities_info(path)}
    assert (info["volts"].shape, info["volts"].dtype) == ((5,), "float64")


def test_hdf5_table_reads_as_h5py(table_h5):
    f = travine.read_hdf5_file(table_h5)
    assert f.variable_names == [c[0] for c in TABLE_COLUMNS]
    with h5py.File(table_h5, "r") as h:
        for original, name, _, extra in TABLE_COLUMNS:
            stored = h["variables"][name]
            if extra.get("kind") == "string":
                assert f.get(original).dtype == object
                assert f.get(original).tolist() == [s.decode() for s in stored[()]]
            elif extra.get("kind") == "datetime64[ns]":
                assert_same_array(f.get(original), stored[()].view("datetime64[ns]"))
            else:
                assert_same_array(f.get(original), stored[()])


MAT_TYPES = ["int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64",
             "float32", "float64", "complex128"]


@pytest.mark.parametrize("compressed", [False, True], ids=["plain", "compressed"])
@pytest.mark.parametrize("dtype", MAT_TYPES)
def test_mat_file_reads_as_scipy(tmp_path, dtype, compressed):
    path = tmp_path / "m.mat"
    variables = {
        "matrix": (np.arange(12) - 5).astype(dtype).reshape(3, 4),
        "cube": np.arange(24).astype(dtype).reshape(2, 3, 4),
        "row": np.arange(9).astype(dtype),
    }
    scipy.io.savemat(path, variables, do_compression=compressed)
    f = travine.read_mat_file(path)
    theirs = scipy.io.loadmat(path, squeeze_me=True)
    assert f.variable_names == list(variables)
    for name in variables:
        assert_same_array(f.get(name), theirs[name])


def test_mat_structs_cells_and_texts_read_as_scipy(tmp_path):
    path = tmp_path / "s.mat"
    scipy.io.savemat(path, {"s": {"gain": 2.5, "unit": "V", "inner": {"k": np.arange(3.0)}},
                            "label": "probe 1", "fs": 1000.0})
    f = travine.read_mat_file(path)
    theirs = scipy.io.loadmat(path, squeeze_me=True, chars_as_strings=True)
    assert float(f.get("s.gain")) == theirs["s"]["gain"].item()
    assert str(f.get("s.unit")) == theirs["s"]["unit"].item()
    assert_same_array(f.get("s.inner.k"), theirs["s"]["inner"].item()["k"].item())
    assert str(f.get("label")) == theirs["label"]
    assert f.scalar_parameters() == {"fs": 1000.0}


@pytest.mark.parametrize("name", [
    "testdouble_7.4_GLNX86.mat", "testmatrix_6.5.1_GLNX86.mat", "test3dmatrix_7.4_GLNX86.mat",
    "testcomplex_7.1_GLNX86.mat", "testmulti_7.4_GLNX86.mat", "little_endian.mat", "testvec_4_GLNX86.mat",
    "testdouble_4.2c_SOL2.mat", "test3dmatrix_6.1_SOL2.mat", "testminus_6.1_SOL2.mat",
])
def test_conformance_mat_files_read_as_scipy(testdata, name):
    path = testdata / "matlab-classic" / name
    f = travine.read_mat_file(path, register_vectors=False)
    theirs = scipy.io.loadmat(path, squeeze_me=True)
    for key, value in f.array_variables().items():
        assert_same_array(value, theirs[key])
    for key, value in f.scalar_parameters().items():
        assert value == np.asarray(theirs[key]).item()


@pytest.mark.parametrize("name", ["delta_binary_packed", "delta_byte_array"])
def test_conformance_parquet_files_read_as_their_expected_csv(testdata, name):
    folder = testdata / "parquet-testing" / "data"
    f = travine.read_parquet_file(folder / f"{name}.parquet")
    expected = pd.read_csv(folder / f"{name}_expect.csv")
    assert f.variable_names == [c.strip() for c in expected.columns]
    for ours, theirs in zip(f.variable_names, expected.columns):
        column = expected[theirs].to_numpy()
        if column.dtype == object:
            assert [None if v is None else str(v) for v in f.get(ours)] == \
                [None if isinstance(v, float) else v for v in column]
        else:
            np.testing.assert_array_equal(f.get(ours).astype(column.dtype), column)


def test_parquet_round_trip_keeps_pandas_values_and_types(tmp_path):
    frame = pd.DataFrame({"i": np.arange(5, dtype="i8"), "x": np.linspace(-1, 1, 5),
                          "ok": [True, False, True, True, False], "s": list("abcde")})
    frame.to_csv(tmp_path / "t.csv", index=False)
    written = travine.write_csv_to_parquet(travine.read_csv_file(tmp_path / "t.csv"), tmp_path / "t.parquet")
    f = travine.read_parquet_file(written)
    for name in frame.columns:
        column = frame[name].to_numpy()
        if column.dtype == object:
            assert f.get(name).tolist() == column.tolist()
        else:
            assert_same_array(f.get(name), column)


def test_read_signal_record_picks_the_reader_by_extension(csv_file, raw_file):
    assert isinstance(travine.read_signal_record(csv_file), travine.CsvDataFile)
    record = travine.read_signal_record(raw_file, fs=10.0)
    assert isinstance(record, travine.RawSignalFile)
    assert_same_array(record.signal, np.fromfile(raw_file, dtype="<i2"))
    out = io.StringIO()
    travine.print_signal_record_summary(record, out=out)
    assert out.getvalue() == record.summary_text()
