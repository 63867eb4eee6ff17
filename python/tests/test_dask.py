"""travine.dask against a LocalCluster of two worker processes: the files and the report of the
tool and of the module's folder conversions, errors as the module's usual exceptions."""

import io
import pathlib
import subprocess
import sys

import pytest

import travine

distributed = pytest.importorskip("distributed")
import travine.dask  # noqa: E402

TOOL = pathlib.Path(travine.__file__).resolve().parents[2] / "bin" / "travine"


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()


@pytest.fixture
def csv_folder(tmp_path):
    folder = tmp_path / "csv"
    folder.mkdir()
    for i in range(7):
        rows = "\n".join("%d,%g" % (k, k * 0.25 - i) for k in range(10 + i))
        (folder / ("r%d.csv" % i)).write_text("t,v\n" + rows + "\n")
    (folder / "r3b.csv").write_text("")
    return folder


def files_below(folder):
    return {p.relative_to(folder).as_posix(): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def test_same_files_and_report_as_the_tool_and_the_module(client, csv_folder, tmp_path):
    dest = tmp_path / "out"
    out = io.StringIO()
    written = travine.dask.convert_folder(csv_folder, dest, to="parquet", client=client, source_format="csv",
                                          skip_invalid=True, progress=False, out=out)
    dask_files = files_below(dest)
    assert [p.name for p in written] == ["r%d.parquet" % i for i in range(7)]
    assert "  [5/8] SKIP r3b.csv (ValueError: " in out.getvalue()
    assert out.getvalue().endswith("Skipped 1 invalid CSV file(s).\n")

    for p in dest.iterdir():
        p.unlink()
    module_out = io.StringIO()
    travine.convert_csv_directory_to_parquet(csv_folder, dest, skip_invalid=True, progress=False, out=module_out,
                                             jobs=1)
    assert module_out.getvalue() == out.getvalue()
    assert files_below(dest) == dask_files

    if TOOL.exists():
        for p in dest.iterdir():
            p.unlink()
        tool = subprocess.run([str(TOOL), "convert", str(csv_folder), str(dest), "--to", "parquet", "--from", "csv",
                               "--skip-invalid"], capture_output=True, text=True, check=True)
        assert tool.stdout == out.getvalue()
        assert files_below(dest) == dask_files


def test_merge_folder_reports_as_the_module(client, csv_folder, tmp_path):
    parquet = tmp_path / "pq"
    travine.convert_csv_directory_to_parquet(csv_folder, parquet, skip_invalid=True, verbose=False)
    out = io.StringIO()
    written = travine.dask.merge_folder(parquet, tmp_path / "all.parquet", format="parquet", client=client, out=out)
    module_out = io.StringIO()
    again = travine.merge_parquet_directory_to_parquet(parquet, tmp_path / "again" / "all.parquet", out=module_out)
    assert out.getvalue().replace(str(written), "X") == module_out.getvalue().replace(str(again), "X")
    assert written.read_bytes() == again.read_bytes()


def test_errors_are_the_modules_exceptions(client, csv_folder, tmp_path):
    out = io.StringIO()
    with pytest.raises(ValueError, match="r3b.csv"):
        travine.dask.convert_folder(csv_folder, tmp_path / "out", to="parquet", client=client,
                                    source_format="csv", out=out)
    # The lines of the files before the failing one came first.
    assert "  [4/8] r3.csv -> r3.parquet" in out.getvalue()
    assert "[5/8]" not in out.getvalue()
    with pytest.raises(NotADirectoryError):
        travine.dask.convert_folder(csv_folder / "r0.csv", tmp_path / "x", to="hdf5", client=client,
                                    source_format="csv")
    with pytest.raises(FileNotFoundError, match="Path not found"):
        travine.dask.merge_folder(tmp_path / "missing", tmp_path / "m.parquet", format="parquet", client=client)
    with pytest.raises(ValueError, match="to must be"):
        travine.dask.convert_folder(csv_folder, tmp_path / "x", to="xls", client=client, source_format="csv")


def test_the_package_does_not_need_dask():
    code = ("import sys, travine; travine.available_cores(); "
            "assert 'distributed' not in sys.modules and 'dask' not in sys.modules")
    subprocess.run([sys.executable, "-c", code], check=True)
