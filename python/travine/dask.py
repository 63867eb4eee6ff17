"""Folder conversions and merges spread over a Dask cluster.

    from distributed import Client
    import travine.dask
    client = Client("scheduler:8786")        # or None: a LocalCluster on this machine
    travine.dask.convert_folder("raw/", "lake/", to="parquet", client=client, skip_invalid=True)

The files of a folder are handed to the cluster's workers in parts; each part converts its files
one after the other in a worker process of its own (so a file that crashes a C library fails alone)
and gives back its lines and the paths it wrote. The client prints the report in file order, the
same lines, byte for byte, as `travine convert` and the folder conversions of the module print,
and the outputs are the same files. Every worker must see the source and destination folders under
the same paths (a shared file system).

This module needs Dask's `distributed` package (Debian: python3-distributed); `import travine`
does not.
"""

import io
import math
import os
import pathlib
import sys

import distributed

from . import _conversions
from . import _travine

__all__ = ["convert_folder", "merge_folder"]

_SOURCES = {
    "csv": ("csv", "*.csv"),
    "mat": ("mat", "*.mat"),
    "hdf5": ("hdf5", "*.h5"),
    "h5": ("hdf5", "*.h5"),
    "parquet": ("parquet", "*.parquet"),
    "pq": ("parquet", "*.parquet"),
    "raw": ("raw_signal", None),
    "sig": ("raw_signal", None),
}
_EXTENSIONS = {".csv": "csv", ".txt": "csv", ".tsv": "csv", ".mat": "mat", ".h5": "hdf5",
               ".hdf5": "hdf5", ".parquet": "parquet", ".pq": "parquet"}
_TARGETS = {"mat": "mat", "hdf5": "hdf5", "h5": "hdf5", "parquet": "parquet"}
# Parts per worker thread: enough to keep every worker busy to the end, few enough that each part
# looks the folder up once for many files.
_PARTS_PER_THREAD = 4
# Files of one part at most: a part holds its worker's interpreter for its whole run (the library
# keeps the GIL), which must stay well below the time the scheduler waits for a worker's sign of
# life.
_MAX_PART = 256


def _conversion_name(src_kind, target):
    name = "convert_%s_directory_to_%s" % (src_kind, target)
    if not hasattr(_conversions, name):
        raise ValueError("no folder conversion from %s to %s" % (src_kind.replace("_", " "), target))
    return name


def _source_kind(source_format, options):
    if source_format is not None:
        kind = _SOURCES.get(str(source_format).strip().lower())
        if kind is None:
            raise ValueError("source_format must be csv, mat, hdf5, parquet or raw, got %r" % (source_format,))
        return kind[0]
    pattern = options.get("pattern")
    if pattern is None:
        raise ValueError("give source_format (csv, mat, hdf5, parquet or raw) or a pattern with an extension")
    ext = os.path.splitext(pattern)[1].lower()
    if ext in _EXTENSIONS:
        return _EXTENSIONS[ext]
    raw_ext = "." + str(options.get("extension", "sig")).strip().lstrip(".").lower()
    if ext == raw_ext:
        return "raw_signal"
    raise ValueError("cannot tell the source format from the pattern %r; give source_format" % (pattern,))


def _client_or_local(client):
    if client is not None:
        return client, None
    cluster = distributed.LocalCluster(threads_per_worker=1, processes=True)
    return distributed.Client(cluster), cluster


def _threads(client):
    return max(1, sum(client.nthreads().values()))


def _convert_part(name, src, dest, fs, options, first, count):
    """Runs on a worker: files first .. first + count - 1 of the folder, in a worker process."""
    out = io.StringIO()
    convert = getattr(_conversions, name)
    args = (src, dest, fs) if fs is not None else (src, dest)
    part = dict(options, out=out, jobs=1, isolate=True, first_item=first, item_count=count)
    try:
        written = convert(*args, **part)
    except Exception as error:  # handed back to the client, which raises it in file order
        return out.getvalue(), [], error
    return out.getvalue(), [str(p) for p in written], None


def convert_folder(src, dst, to, client=None, source_format=None, fs=None, progress_bar=False,
                   **options):
    """Converts every matching file of the folder `src` into `dst` as `to` ('mat', 'hdf5' or
    'parquet') on the workers of `client` (a LocalCluster of this machine when None), with the
    outputs and the report of the module's folder conversion of the same options.

    source_format: 'csv', 'mat', 'hdf5', 'parquet' or 'raw'; None: told by the extension of
    `pattern`. fs: the sampling frequency of raw signal files. progress_bar: show Dask's progress
    bar while the parts run. options: those of the folder conversions (pattern, recursive,
    skip_invalid, overwrite, verbose, progress, out, compression, ...); `jobs` does not apply.

    Returns the paths written, in file order. A failing file stops the conversion with its error
    (the module's usual exception kinds) unless skip_invalid is on; then it is reported in a SKIP
    line and counted.
    """
    target = _TARGETS.get(str(to).strip().lower())
    if target is None:
        raise ValueError("to must be 'hdf5', 'mat' or 'parquet', got %r" % (to,))
    kind = _source_kind(source_format, options)
    name = _conversion_name(kind, target)
    if kind == "raw_signal" and fs is None:
        raise ValueError("fs is required for raw signal files")
    options.pop("jobs", None)
    out = options.pop("out", None) or sys.stdout
    verbose = options.get("verbose", True)
    src, dst = os.fspath(src), os.fspath(dst)

    values = _conversions._bound_options(name, options)
    plan = _travine._folder_plan(name, src, dst, fs, values)
    n = plan["n_files"]
    client, cluster = _client_or_local(client)
    try:
        size = min(_MAX_PART, max(1, math.ceil(n / (_threads(client) * _PARTS_PER_THREAD))))
        starts = range(0, n, size)
        futures = [client.submit(_convert_part, name, src, dst, fs, options, first, min(size, n - first),
                                 pure=False) for first in starts]
        if progress_bar:
            distributed.progress(futures)
        if verbose:
            out.write("".join(line + "\n" for line in plan["header"]))
        written = []
        skipped = 0
        for first, future in zip(starts, futures):
            text, paths, error = future.result()
            if verbose:
                out.write(text)
            if error is not None:
                for other in futures:
                    other.cancel()
                raise error
            written += paths
            skipped += min(size, n - first) - len(paths)
    finally:
        if cluster is not None:
            client.close()
            cluster.close()
    if verbose:
        out.write("Done. Wrote %d %s file(s) to %s\n" % (len(written), plan["format_label"], plan["destination"]))
        if skipped:
            out.write("Skipped %d invalid %s file(s).\n" % (skipped, plan["source_label"]))
    return [pathlib.Path(p) for p in written]


def _merge_on_worker(name, src, dst, options):
    """Runs on a worker: the whole merge, reading with the worker's cores."""
    out = io.StringIO()
    merge = getattr(_travine, name)
    try:
        written = merge(src, dst, out=out, **options)
    except Exception as error:
        return out.getvalue(), None, error
    return out.getvalue(), str(written), None


_MERGES = {
    ("mat", "mat"): "merge_mat_directory_to_mat",
    ("mat", "hdf5"): "merge_mat_directory_to_hdf5",
    ("hdf5", "hdf5"): "merge_hdf5_directory_to_hdf5",
    ("parquet", "parquet"): "merge_parquet_directory_to_parquet",
}


def merge_folder(src, dst, format, to=None, client=None, progress_bar=False, **options):
    """Merges the `format` files ('mat', 'hdf5' or 'parquet') of the folder `src` into one `to`
    file ('mat' or 'hdf5' for MAT sources; the source format when None) on a worker of `client`
    (a LocalCluster of this machine when None), which reads the sources on all its cores and
    writes the output in source order. The report is printed here, the same lines as the module's
    folder merges print; options are theirs (pattern, recursive, layout, columns, out, ...).
    Returns the path written."""
    source = _SOURCES.get(str(format).strip().lower(), (None,))[0]
    target = _TARGETS.get(str(to if to is not None else format).strip().lower())
    name = _MERGES.get((source, target))
    if name is None:
        raise ValueError("no merge of %s files into %s (mat: mat or hdf5; hdf5: hdf5; parquet: parquet)"
                         % (format, to if to is not None else format))
    out = options.pop("out", None) or sys.stdout
    src, dst = os.fspath(src), os.fspath(dst)
    client, cluster = _client_or_local(client)
    try:
        future = client.submit(_merge_on_worker, name, src, dst, options, pure=False)
        if progress_bar:
            distributed.progress(future)
        text, written, error = future.result()
    finally:
        if cluster is not None:
            client.close()
            cluster.close()
    out.write(text)
    if error is not None:
        raise error
    return pathlib.Path(written)
