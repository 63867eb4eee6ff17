"""Library errors arrive as Python's built-in exceptions of the same kind, with the library's
messages."""

import re

import numpy as np
import pytest
import scipy.io

import travine


@pytest.fixture
def files(tmp_path, csv_file, raw_file):
    scipy.io.savemat(tmp_path / "m.mat", {"x": np.arange(3.0), "label": "text only"})
    (tmp_path / "folder").mkdir()
    (tmp_path / "existing.mat").write_bytes(b"")
    return tmp_path


CASES = {
    "missing file": (lambda d: travine.read_mat_file(d / "none.mat"),
                     FileNotFoundError, "Path not found: .*none.mat"),
    "folder for a file": (lambda d: travine.read_csv_file(d / "folder"),
                          IsADirectoryError, "Expected a CSV file, got a directory"),
    "file for a folder": (lambda d: travine.convert_raw_signal_directory_to_mat(d / "run.sig", d / "out", 10.0),
                          NotADirectoryError, "signal_directory must be a directory: .*run.sig"),
    "output exists": (lambda d: travine.write_csv_to_mat(travine.read_csv_file(d / "run.csv"), d / "existing.mat",
                                                         overwrite=False),
                      FileExistsError, "Output already exists: .*existing.mat"),
    "bad sample type": (lambda d: travine.read_raw_signal_file(d / "run.sig", 10.0, dtype="int32"),
                        ValueError, re.escape("Unsupported raw-signal dtype 'int32'.")),
    "bad numpy sample type": (lambda d: travine.read_raw_signal_file(d / "run.sig", 10.0, dtype=np.int32),
                              ValueError, "Unsupported canonical dtype name: int32"),
    "missing variable": (lambda d: travine.read_csv_file(d / "run.csv").get("amps"),
                         KeyError, re.escape("Variable 'amps' not found. Available: ['time', 'volts', 'label']")),
    "field of a non-struct": (lambda d: travine.get_mat_variable("x.y", d / "m.mat"),
                              TypeError, "Cannot resolve field 'y'"),
    "no side lobe": (lambda d: travine.Windows_Class.UltraSpherical_Win(2, 60.0, 0.0),
                     RuntimeError, "Failed to find a minimum"),
    "zero-degree polynomial": (lambda d: travine.Windows_Class.EstZero(1, 0, 0.5),
                               ZeroDivisionError, "division by zero"),
    "empty registry lookup": (lambda d: travine.DATA_VECTORS["nothing"], KeyError, "nothing"),
}


@pytest.mark.parametrize("call, kind, message", CASES.values(), ids=CASES.keys())
def test_error_kind_and_message(files, call, kind, message):
    with pytest.raises(kind) as raised:
        call(files)
    assert type(raised.value) is kind
    assert re.search(message, str(raised.value.args[0]))


def test_library_errors_are_not_runtime_errors_of_the_binding(files):
    # A ValueError from the library is exactly ValueError, catchable as the built-in.
    try:
        travine.read_raw_signal_file(files / "run.sig", -1.0)
    except ValueError as e:
        assert "fs must be positive" in str(e)
    else:
        pytest.fail("no error for a negative fs")


def test_wrong_argument_types_are_type_errors(csv_file):
    with pytest.raises(TypeError):
        travine.read_csv_file(csv_file, columns="time")
    with pytest.raises(TypeError):
        travine.print_signal_record_summary(42)


@pytest.mark.parametrize("damage", ["cut", "flipped"])
def test_damaged_hdf5_file_is_a_value_error_and_hdf5_prints_nothing(tmp_path, capfd, damage):
    import h5py
    with h5py.File(tmp_path / "good.h5", "w") as h:
        h["x"] = np.arange(100000.0)
        h["y"] = np.arange(10.0)
    data = bytearray((tmp_path / "good.h5").read_bytes())
    if damage == "cut":
        data = data[: len(data) // 2]
    else:
        data[800:1400] = bytes(b ^ 0x5A for b in data[800:1400])
    (tmp_path / "bad.h5").write_bytes(bytes(data))
    with pytest.raises(ValueError, match="unable|failed"):
        travine.read_hdf5_quantities(tmp_path / "bad.h5")
    assert capfd.readouterr().err == ""
