"""Folder conversions and merges on worker processes (`jobs=`): the report, the outputs and the
errors of one process."""

import io

import pytest

import travine


@pytest.fixture
def csv_folder(tmp_path):
    folder = tmp_path / "csv"
    folder.mkdir()
    for i in range(5):
        rows = "\n".join("%d,%g,%d" % (k, k * 0.5 + i, k * i) for k in range(20 + i))
        (folder / ("r%d.csv" % i)).write_text("t,v,n\n" + rows + "\n")
    (folder / "r2b.csv").write_text("")
    return folder


def files_below(folder):
    return {p.relative_to(folder).as_posix(): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def run(convert, *args, **options):
    out = io.StringIO()
    try:
        result = convert(*args, out=out, **options)
        error = None
    except Exception as e:  # compared between the runs
        result, error = None, (type(e), str(e))
    return out.getvalue(), result, error


@pytest.mark.parametrize("skip_invalid", [True, False])
def test_two_jobs_report_and_write_what_one_does(csv_folder, tmp_path, skip_invalid):
    dest = tmp_path / "out"
    runs = []
    for jobs in (1, 2):
        report, written, error = run(travine.convert_csv_directory_to_parquet, csv_folder, dest,
                                     skip_invalid=skip_invalid, jobs=jobs)
        runs.append((report, written, error, files_below(dest)))
        for p in dest.iterdir():
            p.unlink()
    # Outputs appear in file order: none after a file that stopped the run.
    assert runs[0] == runs[1]
    report, written, error, files = runs[0]
    if skip_invalid:
        assert "  [4/6] SKIP r2b.csv (ValueError: " in report
        assert [p.name for p in written] == ["r0.parquet", "r1.parquet", "r2.parquet", "r3.parquet", "r4.parquet"]
    else:
        assert error[0] is ValueError and "r2b.csv" in error[1]
        assert sorted(files) == ["r0.parquet", "r1.parquet", "r2.parquet"]


def test_merges_on_workers_match_one_process(csv_folder, tmp_path):
    parquet = tmp_path / "pq"
    travine.convert_csv_directory_to_parquet(csv_folder, parquet, skip_invalid=True, verbose=False)
    merged = []
    for jobs in (1, 2):
        report, written, error = run(travine.merge_parquet_directory_to_parquet, parquet,
                                     tmp_path / ("all%d.parquet" % jobs), jobs=jobs)
        assert error is None
        merged.append((report.replace("all%d" % jobs, "all"), written.read_bytes()))
    assert merged[0] == merged[1]
    table = travine.read_parquet_file(tmp_path / "all2.parquet", register_vectors=False)
    assert sorted(set(table.get("source_name"))) == ["r%d.parquet" % i for i in range(5)]


def test_jobs_must_be_positive(csv_folder, tmp_path):
    with pytest.raises(ValueError, match="jobs must be at least 1"):
        travine.convert_csv_directory_to_parquet(csv_folder, tmp_path / "out", jobs=0)
    assert travine.available_cores() >= 1
