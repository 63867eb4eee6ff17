"""The single-file and folder conversions with their options as keyword arguments.

Each reads the source with its reader and writes the target with its writer. Reports and
progress lines go to `out` (sys.stdout when None) while `verbose` is on.
"""

import inspect

from . import _travine

_FILE_OPTIONS = {
    "overwrite": True,
    "verbose": True,
    "progress": True,
    "register_vectors": True,
    "compression": None,
    "compression_opts": 4,
    "do_compression": True,
    "engine": "auto",
    "columns": None,
    "has_header": None,
    "delimiter": None,
    "encoding": "utf-8",
    "dtype": "int16",
    "signal_name": None,
    "out": None,
}
_FOLDER_OPTIONS = {
    **_FILE_OPTIONS,
    "register_vectors": False,
    "pattern": None,
    "recursive": False,
    "skip_invalid": False,
    "keep_tree": False,
    "extension": "sig",
    "jobs": None,
    "file_timeout": None,
}

_OPTIONS_DOC = """
Options: overwrite, verbose (reports to `out`), progress (a line per file), register_vectors,
compression (HDF5: 'gzip' when None; Parquet: 'snappy' when None; 'none' for none),
compression_opts (deflate level), do_compression (MAT), engine (Parquet), columns, has_header,
delimiter, encoding (CSV sources), dtype and signal_name (raw sources), out (a file object;
sys.stdout when None)."""

_FOLDER_DOC = """
Folder options: pattern (by source when None), recursive, skip_invalid (count a failing file as
skipped and go on), keep_tree (MAT sources), extension (raw sources), jobs (files converted at
once, each in a worker process; None: every core; 1: one after the other in this process; the
report and the outputs are the same either way), file_timeout (seconds one file may take in a
worker before it counts as failed; None: no limit)."""

# Options of the folder conversions that travine.dask sets for each part of a folder.
_PART_OPTIONS = ("isolate", "first_item", "item_count")


def _conversion(name, source, destination, raw, folder, doc):
    options = _FOLDER_OPTIONS if folder else _FILE_OPTIONS
    kind = inspect.Parameter.POSITIONAL_OR_KEYWORD
    parameters = [inspect.Parameter(source, kind), inspect.Parameter(destination, kind)]
    if raw:
        parameters.append(inspect.Parameter("fs", kind))
    parameters += [inspect.Parameter(k, inspect.Parameter.KEYWORD_ONLY, default=v) for k, v in options.items()]
    signature = inspect.Signature(parameters)

    def convert(*args, **kwargs):
        part = {k: kwargs.pop(k) for k in _PART_OPTIONS if folder and k in kwargs}
        bound = signature.bind(*args, **kwargs)
        bound.apply_defaults()
        values = dict(bound.arguments)
        src = values.pop(source)
        dest = values.pop(destination)
        fs = values.pop("fs", None)
        out = values.pop("out")
        values.update(part)
        return _travine._convert(name, src, dest, fs, values, out)

    convert.__name__ = convert.__qualname__ = name
    convert.__signature__ = signature
    convert.__doc__ = doc + "\n" + _OPTIONS_DOC + (_FOLDER_DOC if folder else "")
    convert.__module__ = "travine"
    return convert


_CONVERSIONS = [
    ("convert_parquet_file_to_hdf5", "src", "hdf5_directory", False, False,
     "Converts one Parquet file to '{stem}.h5' in a folder; returns the path written."),
    ("convert_csv_file_to_mat", "src", "dest", False, False,
     "Converts one CSV file to a MAT-file (dest: a '.mat' file or a folder); returns the path written."),
    ("convert_csv_file_to_hdf5", "src", "dest", False, False,
     "Converts one CSV file to HDF5 (dest: a '.h5' file or a folder); returns the path written."),
    ("convert_csv_file_to_parquet", "src", "dest", False, False,
     "Converts one CSV file to Parquet (dest: a '.parquet' file or a folder); returns the path written."),
    ("convert_mat_file_to_hdf5", "src", "dest", False, False,
     "Converts one MAT-file to HDF5 (dest: a '.h5' file or a folder); returns the path written."),
    ("convert_mat_file_to_parquet", "src", "dest", False, False,
     "Converts one MAT-file to Parquet (dest: a '.parquet' file or a folder); returns the path written."),
    ("convert_hdf5_file_to_parquet", "src", "dest", False, False,
     "Converts one HDF5 file of the variables layout to Parquet; returns the path written."),
    ("convert_raw_signal_file_to_mat", "src", "dest", True, False,
     "Converts one raw signal file to a MAT-file; returns the path written."),
    ("convert_raw_signal_file_to_hdf5", "src", "dest", True, False,
     "Converts one raw signal file to HDF5; returns the path written."),
    ("convert_raw_signal_file_to_parquet", "src", "dest", True, False,
     "Converts one raw signal file to Parquet; returns the path written."),
    ("convert_parquet_directory_to_hdf5", "parquet_directory", "dest", False, True,
     "Converts every Parquet file of a folder to HDF5; returns the paths written."),
    ("convert_csv_directory_to_mat", "csv_directory", "dest", False, True,
     "Converts every CSV file of a folder to MAT; returns the paths written."),
    ("convert_csv_directory_to_hdf5", "csv_directory", "dest", False, True,
     "Converts every CSV file of a folder to HDF5; returns the paths written."),
    ("convert_csv_directory_to_parquet", "csv_directory", "dest", False, True,
     "Converts every CSV file of a folder to Parquet; returns the paths written."),
    ("convert_mat_directory_to_parquet", "mat_directory", "dest", False, True,
     "Converts every MAT-file of a folder to Parquet; returns the paths written."),
    ("convert_hdf5_directory_to_parquet", "hdf5_directory", "dest", False, True,
     "Converts every HDF5 file of a folder to Parquet; returns the paths written."),
    ("convert_raw_signal_directory_to_mat", "signal_directory", "dest", True, True,
     "Converts every raw signal file of a folder to MAT; returns the paths written."),
    ("convert_raw_signal_directory_to_hdf5", "signal_directory", "dest", True, True,
     "Converts every raw signal file of a folder to HDF5; returns the paths written."),
    ("convert_raw_signal_directory_to_parquet", "signal_directory", "dest", True, True,
     "Converts every raw signal file of a folder to Parquet; returns the paths written."),
]

def _bound_options(name, options):
    """The options of the conversion `name` with its defaults, as its C++ side takes them."""
    values = dict(_FOLDER_OPTIONS if "_directory_" in name else _FILE_OPTIONS)
    unknown = set(options) - set(values)
    if unknown:
        raise TypeError("%s() got unexpected keyword arguments %s" % (name, sorted(unknown)))
    values.update(options)
    values.pop("out")
    return values


__all__ = []
for _entry in _CONVERSIONS:
    globals()[_entry[0]] = _conversion(*_entry)
    __all__.append(_entry[0])
del _entry
