"""Writers, merges and conversions, their outputs read back by h5py, scipy and Travine."""

import errno
import re
import resource
import signal

import h5py
import numpy as np
import pandas as pd
import pytest
import scipy.io

import travine


@pytest.fixture
def csv_record(csv_file):
    return travine.read_csv_file(csv_file)


@pytest.fixture
def raw_record(raw_file):
    return travine.read_raw_signal_file(raw_file, 200.0)


@pytest.fixture
def mat_folder(tmp_path):
    folder = tmp_path / "mats"
    folder.mkdir()
    for i in range(3):
        scipy.io.savemat(folder / f"part{i}.mat", {"signal": np.arange(4.0) + i, "fs": 10.0})
    return folder


@pytest.mark.parametrize("compression", ["gzip", None])
def test_csv_to_hdf5_reads_back_with_h5py(csv_record, tmp_path, compression):
    written = travine.write_csv_to_hdf5(csv_record, tmp_path / "run.h5", compression=compression)
    assert written == tmp_path / "run.h5"
    with h5py.File(written, "r") as h:
        np.testing.assert_array_equal(h["variables/volts"][()], csv_record.get("volts"))
        assert [s.decode() for s in h["variables/label"][()]] == ["a", "b", "c"]
        assert (h["variables/volts"].compression == "gzip") == (compression == "gzip")


def test_raw_signal_to_mat_reads_back_with_scipy(raw_record, raw_file, tmp_path):
    written = travine.write_raw_signal_to_mat(raw_record, tmp_path / "out", signal_name="volts")
    theirs = scipy.io.loadmat(written, squeeze_me=True)
    np.testing.assert_array_equal(theirs["volts"], np.fromfile(raw_file, dtype="<i2"))
    assert theirs["volts"].dtype == np.int16 and theirs["fs"] == 200.0


def test_record_to_parquet_and_back_to_pandas_values(csv_record, raw_record, tmp_path):
    table = travine.read_parquet_file(travine.write_csv_to_parquet(csv_record, tmp_path / "t.parquet"))
    assert table.variable_names == csv_record.variable_names
    np.testing.assert_array_equal(table.get("volts"), csv_record.get("volts"))
    signal = travine.read_parquet_file(travine.write_raw_signal_to_parquet(raw_record, tmp_path / "s.parquet"))
    assert signal.variable_names == ["run", "fs", "dt", "T"]
    np.testing.assert_array_equal(signal.get("run"), raw_record.signal)


def test_writer_report_goes_to_the_file_object_given(raw_record, tmp_path):
    class Lines:
        def __init__(self):
            self.text = ""

        def write(self, text):
            self.text += text

    report = Lines()
    written = travine.write_raw_signal_to_parquet(raw_record, tmp_path / "s.parquet", signal_name="fs", report=report)
    assert "fs_2" in report.text and report.text.endswith("\n")
    assert travine.list_parquet_variables(written) == ["fs_2", "fs", "dt", "T"]


def _write(path, text):
    path.write_text(text)
    return path


@pytest.mark.parametrize("layout", ["table", "nested"])
def test_mat_folder_merge_to_hdf5(mat_folder, tmp_path, layout, capsys):
    written = travine.merge_mat_directory_to_hdf5(mat_folder, tmp_path / "all.h5", layout=layout)
    assert written.exists() and "part2.mat" in capsys.readouterr().out
    with h5py.File(written, "r") as h:
        names = []
        h.visit(names.append)
    assert any("part1" in n for n in names) if layout == "nested" else "variables" in names


def test_mat_records_combined_into_one_mat_file(mat_folder, tmp_path):
    files = travine.load_mat_files(mat_folder)
    written = travine.write_combined_mat_file(files, tmp_path / "combined.mat")
    theirs = scipy.io.loadmat(written, squeeze_me=True)
    assert theirs["n_files"] == 3
    np.testing.assert_array_equal(theirs["part2"]["signal"].item(), np.arange(4.0) + 2)


def test_parquet_files_stacked_with_their_sources(csv_file, tmp_path):
    parts = []
    for i in range(2):
        frame = pd.DataFrame({"x": np.arange(3) + 10 * i})
        frame.to_csv(tmp_path / f"p{i}.csv", index=False)
        parts.append(travine.write_csv_to_parquet(travine.read_csv_file(tmp_path / f"p{i}.csv"), tmp_path / f"p{i}.parquet"))
    stacked = travine.read_parquet_file(travine.write_parquet_files_to_parquet(parts, tmp_path / "all.parquet"))
    assert stacked.variable_names == ["source_name", "source_path", "x"]
    np.testing.assert_array_equal(stacked.get("x"), [0, 1, 2, 10, 11, 12])


CONVERSIONS = [
    ("convert_csv_file_to_mat", "csv", ".mat"),
    ("convert_csv_file_to_hdf5", "csv", ".h5"),
    ("convert_csv_file_to_parquet", "csv", ".parquet"),
    ("convert_raw_signal_file_to_mat", "raw", ".mat"),
    ("convert_raw_signal_file_to_hdf5", "raw", ".h5"),
    ("convert_raw_signal_file_to_parquet", "raw", ".parquet"),
]


@pytest.mark.parametrize("name, source, extension", CONVERSIONS)
def test_file_conversions_write_into_a_folder(csv_file, raw_file, tmp_path, name, source, extension):
    convert = getattr(travine, name)
    if source == "raw":
        written = convert(raw_file, tmp_path / "out", 200.0, verbose=False)
    else:
        written = convert(csv_file, tmp_path / "out", verbose=False)
    assert written == tmp_path / "out" / f"run{extension}"
    assert written.stat().st_size > 0


def test_folder_conversion_skips_invalid_files_when_asked(tmp_path, capsys):
    folder = tmp_path / "csvs"
    folder.mkdir()
    _write(folder / "good.csv", "a\n1\n")
    _write(folder / "bad.csv", "")
    written = travine.convert_csv_directory_to_parquet(folder, tmp_path / "out", skip_invalid=True)
    assert written == [tmp_path / "out" / "good.parquet"]
    assert "SKIP" in capsys.readouterr().out
    with pytest.raises(ValueError, match="Empty CSV file"):
        travine.convert_csv_directory_to_parquet(folder, tmp_path / "out2", verbose=False)


@pytest.mark.parametrize("writer, extension", [
    (travine.write_raw_signal_to_hdf5, ".h5"),
    (travine.write_raw_signal_to_mat, ".mat"),
    (travine.write_raw_signal_to_parquet, ".parquet"),
], ids=["hdf5", "mat", "parquet"])
def test_a_refused_write_is_an_os_error_naming_the_output(tmp_path, writer, extension):
    path = tmp_path / "big.sig"
    np.random.default_rng(1).integers(-32000, 32000, 1 << 18, dtype="<i2").tofile(path)
    record = travine.read_raw_signal_file(path, 1000.0)
    out = tmp_path / "out" / f"big{extension}"
    out.parent.mkdir()
    out.write_bytes(b"old")
    saved_limit = resource.getrlimit(resource.RLIMIT_FSIZE)
    saved_handler = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (64 * 1024, saved_limit[1]))
    try:
        with pytest.raises(OSError) as raised:
            writer(record, out)
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, saved_limit)
        signal.signal(signal.SIGXFSZ, saved_handler)
    assert type(raised.value) is OSError
    assert raised.value.errno == errno.EFBIG
    assert str(raised.value) == f"Cannot write {out}: File too large"
    assert out.read_bytes() == b"old"
    assert [p.name for p in out.parent.iterdir()] == [out.name]


def test_conversion_options_are_checked_by_name(csv_file, tmp_path):
    with pytest.raises(TypeError, match="unexpected keyword argument 'compresion'"):
        travine.convert_csv_file_to_hdf5(csv_file, tmp_path, compresion="gzip")


def test_table_built_in_python_written_to_hdf5_reads_back_with_h5py_and_travine(tmp_path):
    times = np.array(["2024-01-01T00:00:00", "2024-01-01T00:00:01.5", "NaT"], dtype="datetime64[ns]")
    table = travine.ParquetDataFile(tmp_path / "made.parquet", {"t": times, "x": [1.5, 2.5, 3.5], "n": np.arange(3)})
    assert table.variable_names == ["t", "x", "n"] and table.n_samples == 3
    written = travine.write_parquet_to_hdf5(table, tmp_path / "made.h5")
    with h5py.File(written, "r") as h:
        assert h["variables/t"].dtype == np.int64
        np.testing.assert_array_equal(h["variables/t"][()].view("datetime64[ns]"), times)
    back = travine.read_hdf5_file(written)
    assert back.get("t").dtype == np.dtype("datetime64[ns]")
    np.testing.assert_array_equal(back.get("t"), times)
    np.testing.assert_array_equal(back.get("x"), [1.5, 2.5, 3.5])


def test_mat_record_built_in_python_reads_back_with_scipy(tmp_path):
    record = travine.MatFile(tmp_path / "made.mat", {"signal": np.arange(6.0).reshape(2, 3), "gain": 2.5,
                                                     "probe": {"name": "p1", "channel": 3}})
    parquet = travine.read_parquet_file(travine.write_mat_to_parquet(record, tmp_path / "made.parquet"))
    assert parquet.variable_names == ["signal_0", "signal_1", "signal_2", "gain"]
    hdf5 = travine.write_mat_to_hdf5(record, tmp_path / "made.h5")
    with h5py.File(hdf5, "r") as h:
        np.testing.assert_array_equal(h["variables/signal"][()], np.arange(6.0).reshape(2, 3))
    combined = travine.write_combined_mat_file([record], tmp_path / "all.mat")
    theirs = scipy.io.loadmat(combined, squeeze_me=True)
    np.testing.assert_array_equal(theirs["made"]["signal"].item(), np.arange(6.0).reshape(2, 3))
    assert theirs["made"]["probe"].item()["name"].item() == "p1"


@pytest.mark.parametrize("samples, error", [
    (np.arange(4, dtype=np.float64), "Unsupported canonical dtype name: float64"),
    (np.zeros((2, 2), dtype=np.int16), "Variable 'signal' must be one-dimensional, got shape (2, 2)"),
])
def test_raw_signal_record_takes_only_its_sample_types(tmp_path, samples, error):
    with pytest.raises(ValueError, match=re.escape(error)):
        travine.RawSignalFile(tmp_path / "s.sig", samples, 100.0)


def test_raw_signal_record_built_in_python_reads_back_with_scipy(tmp_path):
    record = travine.RawSignalFile(tmp_path / "probe.sig", np.arange(-3, 3, dtype=np.float32), 8000.0)
    assert (record.dtype_name, record.n_samples, record.T) == ("float32", 6, 6 * (1 / 8000.0))
    theirs = scipy.io.loadmat(travine.write_raw_signal_to_mat(record, tmp_path / "probe.mat"), squeeze_me=True)
    np.testing.assert_array_equal(theirs["probe"], np.arange(-3, 3, dtype=np.float32))
    assert theirs["fs"] == 8000.0
