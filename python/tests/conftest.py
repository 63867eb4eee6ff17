"""Fixtures of the Python module's tests: an empty registry around every test, the third-party
files beside the repository, and small files made with numpy, h5py and scipy."""

import pathlib

import h5py
import numpy as np
import pytest

import travine

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
TESTDATA = REPOSITORY.parent / "shared" / "testdata"
UTF8 = h5py.string_dtype("utf-8")


@pytest.fixture(autouse=True)
def empty_registry():
    travine.clear_data_vectors()
    yield
    travine.clear_data_vectors()


@pytest.fixture
def testdata():
    if not TESTDATA.is_dir():
        pytest.skip(f"third-party test files not found: {TESTDATA} (../shared/testdata beside the repository)")
    return TESTDATA


# One table of the variables layout, as the library's HDF5 writers lay it out: (original name,
# dataset name, stored data, attributes beyond the common ones).
TABLE_COLUMNS = [
    ("zeta", "zeta", np.array([3.0, 2.0, 1.0]), {}),
    ("a/b", "a_b", np.array([1, 2, 3], dtype="i8"), {}),
    ("flag", "flag", np.array([True, False, True]), {}),
    ("text", "text", np.array(["x", "", "zé"], dtype=object), {"kind": "string"}),
    ("timestamp", "timestamp", np.array([0, 1_500_000_000, -(2**63)], dtype="i8"),
     {"units": "ns since 1970-01-01", "kind": "datetime64[ns]"}),
]


@pytest.fixture
def table_h5(tmp_path):
    path = tmp_path / "table.h5"
    with h5py.File(path, "w") as f:
        group = f.create_group("variables")
        for original, name, data, extra in TABLE_COLUMNS:
            ds = group.create_dataset(name, data=data, dtype=UTF8 if data.dtype.kind == "O" else data.dtype)
            ds.attrs["original_name"] = original
            ds.attrs["shape"] = np.array(data.shape, dtype="i8")
            ds.attrs["dtype_original"] = ("datetime64[ns]" if "units" in extra
                                          else "object" if data.dtype.kind == "O" else str(data.dtype))
            for key, value in extra.items():
                ds.attrs[key] = value
        f["variable_names"] = np.array([c[0] for c in TABLE_COLUMNS], dtype=UTF8)
    return path


@pytest.fixture
def csv_file(tmp_path):
    path = tmp_path / "run.csv"
    path.write_text("# bench run\ntime,volts,label\n0.0,1.5,a\n0.5,-2.25,b\n1.0,3.0,c\n")
    return path


@pytest.fixture
def raw_file(tmp_path):
    path = tmp_path / "run.sig"
    (np.arange(-1000, 1000, dtype="<i2") * 3).tofile(path)
    return path
