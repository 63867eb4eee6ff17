"""Summaries, reports and progress lines go to sys.stdout (so notebooks show them) or to the file
object given, and summaries are also text."""

import io
import sys

import numpy as np
import pytest
import scipy.io

import travine


@pytest.fixture
def records(tmp_path, csv_file, raw_file, table_h5):
    scipy.io.savemat(tmp_path / "m.mat", {"x": np.arange(4.0), "fs": 50.0})
    return {
        "raw": travine.read_raw_signal_file(raw_file, 100.0),
        "csv": travine.read_csv_file(csv_file),
        "table": travine.read_hdf5_file(table_h5),
        "hdf5": travine.read_hdf5_quantities(table_h5),
        "mat": travine.read_mat_file(tmp_path / "m.mat"),
    }


SUMMARIES = {
    "raw": ("File      : ", lambda r, out: travine.print_raw_signal_summary(r, out=out)),
    "csv": ("File: ", lambda r, out: travine.print_csv_summary(r, out=out)),
    "table": ("File", lambda r, out: travine.print_file_summary(r, out=out)),
    "hdf5": ("HDF5 file : ", lambda r, out: travine.print_hdf5_quantities(r, out=out)),
    "mat": ("=====", lambda r, out: travine.print_mat_summary(r, out=out)),
}


@pytest.mark.parametrize("kind", SUMMARIES)
def test_summary_prints_to_sys_stdout_and_is_text(records, capsys, kind):
    start, print_to = SUMMARIES[kind]
    record = records[kind]
    text = record.summary_text()
    assert text.startswith(start) and text.endswith("\n")
    record.summary()
    assert capsys.readouterr().out == text
    out = io.StringIO()
    print_to(record, out)
    assert out.getvalue() == text
    assert capsys.readouterr().out == ""


def test_summary_follows_sys_stdout_when_it_is_replaced(records, monkeypatch):
    replaced = io.StringIO()
    monkeypatch.setattr(sys, "stdout", replaced)
    records["raw"].summary()
    assert replaced.getvalue() == records["raw"].summary_text()


def test_summary_arguments_change_the_text(records):
    full = records["csv"].summary_text()
    assert "min=" in full
    assert "min=" not in records["csv"].summary_text(include_stats=False)
    assert records["hdf5"].summary_text(show_attrs=True) != records["hdf5"].summary_text()


def test_summaries_of_paths_read_the_file(table_h5, tmp_path):
    scipy.io.savemat(tmp_path / "m.mat", {"x": np.arange(4.0)})
    out = io.StringIO()
    travine.print_mat_summary(tmp_path / "m.mat", out=out)
    assert "x: array shape=(4,)" in out.getvalue()
    out = io.StringIO()
    travine.print_hdf5_quantities(table_h5, max_items=1, out=out)
    assert out.getvalue().splitlines()[-2:] == ["    - variable_names: shape=(5,), dtype=object", "    ... (5 more)"]


def test_conversion_reports_go_to_stdout_line_by_line(csv_file, tmp_path, capsys):
    written = travine.convert_csv_file_to_parquet(csv_file, tmp_path / "out")
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == f"Source CSV file           : {csv_file}"
    assert lines[1] == f"Destination Parquet file  : {written}"
    travine.convert_csv_file_to_parquet(csv_file, tmp_path / "out", verbose=False)
    assert capsys.readouterr().out == ""


def test_a_failing_file_object_raises_its_own_error(records):
    class Closed:
        def write(self, text):
            raise OSError("closed for writing")

    with pytest.raises(OSError, match="closed for writing"):
        records["raw"].summary(out=Closed())
