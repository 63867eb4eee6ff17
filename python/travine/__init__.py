"""Travine, the data I/O library of Kestrion, for Python.

Readers for raw signal, CSV, HDF5, MAT and Parquet files return records whose arrays are numpy
arrays over Travine's own storage (nothing is copied; the storage lives as long as any array that
views it). Summaries print to sys.stdout; writers, merges and conversions write the other formats.

    import travine
    f = travine.read_mat_file("run.mat")
    f.summary()
"""

from ._travine import *  # noqa: F401,F403
from ._travine import __doc__ as _module_doc, __version__  # noqa: F401
from ._conversions import *  # noqa: F401,F403
from ._registry import DATA_VECTORS, DataVectors  # noqa: F401
