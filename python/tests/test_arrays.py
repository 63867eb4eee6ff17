"""Arrays view Travine's storage without copying, stay valid as long as any array needs them, and
come back in numpy's element types."""

import gc
import weakref

import numpy as np
import pytest

import travine


def rss_bytes():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmRSS in /proc/self/status")


def test_record_registry_and_lookups_share_one_storage(raw_file):
    f = travine.read_raw_signal_file(raw_file, 100.0)
    views = [f.signal, f.get("x"), travine.DATA_VECTORS["run"]["signal"], travine.get_data_vector("signal", "run")]
    for view in views:
        assert isinstance(view.base, travine.Storage)
        assert view.base.address == views[0].base.address
        assert np.shares_memory(view, views[0])
    assert views[0].base.nbytes == views[0].nbytes


def _csv(tmp_path):
    (tmp_path / "c.csv").write_text("volts\n1.5\n2.5\n")
    return tmp_path / "c.csv"


def _mat_file(tmp_path):
    import scipy.io
    scipy.io.savemat(tmp_path / "m.mat", {"volts": np.arange(50.0)}, do_compression=True)
    return tmp_path / "m.mat"


def _parquet_file(tmp_path):
    (tmp_path / "p.csv").write_text("volts\n" + "\n".join(str(v) for v in range(50)) + "\n")
    return travine.write_csv_to_parquet(travine.read_csv_file(tmp_path / "p.csv", register_vectors=False),
                                        tmp_path / "p.parquet")


# (reader, file maker, store key, vector name): each reader's record and registry share storage.
READERS = {
    "raw": (lambda p: travine.read_raw_signal_file(p, 100.0), lambda d, raw, table: raw, "run", "signal"),
    "csv": (travine.read_csv_file, lambda d, raw, table: _csv(d), "c", "volts"),
    "hdf5 table": (travine.read_hdf5_file, lambda d, raw, table: table, "table", "zeta"),
    "hdf5 quantities": (travine.read_hdf5_quantities, lambda d, raw, table: table, "table", "zeta"),
    "mat": (travine.read_mat_file, lambda d, raw, table: _mat_file(d), "m", "volts"),
    "parquet": (travine.read_parquet_file, lambda d, raw, table: _parquet_file(d), "p", "volts"),
}


@pytest.mark.parametrize("read, make, key, name", READERS.values(), ids=READERS.keys())
def test_every_reader_hands_out_its_storage_uncopied(tmp_path, raw_file, table_h5, read, make, key, name):
    record = read(make(tmp_path, raw_file, table_h5))
    registered = travine.DATA_VECTORS[key][name]
    again = travine.DATA_VECTORS[key][name]
    assert isinstance(registered.base, travine.Storage) and not registered.flags.owndata
    assert np.shares_memory(registered, again)
    own = record.get(name) if not isinstance(record, travine.Hdf5Contents) else record.get("variables/" + name)
    assert np.shares_memory(own, registered)


def test_arrays_are_read_only_views(raw_file):
    signal = travine.read_raw_signal_file(raw_file, 100.0).signal
    assert not signal.flags.writeable and not signal.flags.owndata
    with pytest.raises(ValueError):
        signal[0] = 1
    copy = signal.copy()
    copy[0] = 1
    assert signal[0] != 1


def test_array_outlives_its_record_and_the_registry(raw_file):
    expected = np.fromfile(raw_file, dtype="<i2")
    signal = travine.read_raw_signal_file(raw_file, 100.0).signal
    every_other = signal[::2]
    del signal
    travine.clear_data_vectors()
    gc.collect()
    np.testing.assert_array_equal(every_other, expected[::2])


def test_storage_goes_with_the_last_array(raw_file):
    signal = travine.read_raw_signal_file(raw_file, 100.0, register_vectors=False).signal
    storage = weakref.ref(signal.base)
    part = signal[10:20]
    del signal
    gc.collect()
    assert storage() is not None
    del part
    gc.collect()
    assert storage() is None


def test_strided_views_keep_their_layout(tmp_path):
    import scipy.io
    matrix = np.arange(12.0).reshape(3, 4)
    scipy.io.savemat(tmp_path / "m.mat", {"m": matrix})
    ours = travine.read_mat_file(tmp_path / "m.mat").get("m")
    # MAT stores columns first: the reader's array is a transposed view, not a reordered copy.
    assert ours.flags.f_contiguous and not ours.flags.c_contiguous
    np.testing.assert_array_equal(ours, matrix)


@pytest.mark.parametrize("values", [
    np.array(["2021-03-04T05:06:07.123456789", "NaT"], dtype="datetime64[ns]"),
    np.array(["2021-03-04", "1969-12-31"], dtype="datetime64[D]"),
    np.array(["ab", "", "zé"]),
    np.array([b"ab", b"\x00c"]),
    np.array([1, "two", None, 2.5, [1, 2], {"k": "v"}], dtype=object),
    np.array([True, False]),
    np.arange(6, dtype=np.float16).reshape(2, 3),
    np.array([1 + 2j, -3j], dtype=np.complex64),
], ids=["datetime64[ns]", "datetime64[D]", "texts", "bytes", "objects", "bool", "float16", "complex64"])
def test_element_types_come_back_as_numpy_types(values):
    travine.register_data_vectors("k", {"v": values})
    back = travine.DATA_VECTORS["k"]["v"]
    expected = values.astype("datetime64[ns]") if values.dtype.kind == "M" else values
    assert back.dtype == expected.dtype and back.shape == expected.shape
    assert back.tolist() == expected.tolist()


def test_object_arrays_hold_python_values(csv_file):
    labels = travine.read_csv_file(csv_file).get("label")
    assert labels.dtype == object
    assert [type(v) for v in labels] == [str, str, str]


def test_one_gibibyte_read_is_not_copied_when_taken_into_two_names(tmp_path):
    path = tmp_path / "big.sig"
    with open(path, "wb") as f:
        f.truncate(1 << 30)
    before = rss_bytes()
    record = travine.read_raw_signal_file(path, 1000.0, dtype="float32")
    after_read = rss_bytes()
    first = record.signal
    second = travine.DATA_VECTORS["big"]["signal"]
    after_names = rss_bytes()
    assert first.nbytes == second.nbytes == 1 << 30
    assert np.shares_memory(first, second)
    assert after_read - before > (1 << 30) * 0.9
    # Two names for the gibibyte cost nothing beyond the read itself.
    assert after_names - after_read < 16 << 20
