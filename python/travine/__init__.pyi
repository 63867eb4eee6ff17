"""Travine, the data I/O library of Kestrion, for Python (type stubs)."""

import os
import pathlib
from collections.abc import Callable, Mapping
from typing import Any, Dict, Iterator, List, Optional, TextIO, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

PathLike = Union[str, os.PathLike[str]]
Record = Union["RawSignalFile", "CsvDataFile", "ParquetDataFile", "Hdf5Contents", "MatFile"]

__version__: str
WINDOW_TYPES: Tuple[Tuple[str, str], ...]
DEFAULT_WINDOW_KIND: str
MIN_FFT_LENGTH: int
MAX_FFT_LENGTH: int

class DataVectors(Mapping[str, Dict[str, np.ndarray]]):
    """Store key -> {vector name: numpy array}: the library's registry, in first-insertion order."""
    def __getitem__(self, key: str) -> Dict[str, np.ndarray]: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...

DATA_VECTORS: DataVectors


class AmplitudeDistribution:
    """A histogram with numpy.histogram's bins and counts, and the population moments."""
    @property
    def edges(self) -> np.ndarray: ...
    @property
    def counts(self) -> np.ndarray: ...
    @property
    def density(self) -> Optional[np.ndarray]: ...
    @property
    def count(self) -> int: ...
    @property
    def non_finite(self) -> int: ...
    @property
    def mean(self) -> float: ...
    @property
    def standard_deviation(self) -> float: ...
    @property
    def skewness(self) -> float: ...
    @property
    def kurtosis(self) -> float: ...

class CsvDataFile:
    """A CSV file read into one vector per column."""
    @property
    def path(self) -> pathlib.Path: ...
    @property
    def variables(self) -> dict: ...
    @property
    def variable_names(self) -> list: ...
    @property
    def header(self) -> Optional[List[str]]: ...
    @property
    def has_header(self) -> bool: ...
    @property
    def comments(self) -> list: ...
    @property
    def delimiter(self) -> str: ...
    @property
    def meta(self) -> dict: ...
    @property
    def data_vectors(self) -> dict: ...
    @property
    def n_samples(self) -> int: ...
    @property
    def n_variables(self) -> int: ...
    def get(self, name: str) -> np.ndarray:
        """The vector of that name; KeyError when there is none."""
    def summary(self, include_stats: bool = True, max_names: Optional[int] = None, max_comment_chars: int = 160, out: Optional[TextIO] = None) -> None:
        """The CSV summary: path, counts, delimiter, header, comments and one line per column. Printed to `out` (a file object; sys.stdout when None)."""
    def summary_text(self, include_stats: bool = True, max_names: Optional[int] = None, max_comment_chars: int = 160) -> str:
        """The CSV summary: path, counts, delimiter, header, comments and one line per column. Returned as text."""

class DftWindowCache:
    """The current window kind's samples, rebuilt only when the kind or length changes."""
    def __init__(self) -> None: ...
    @property
    def kind(self) -> str: ...
    def set_kind(self, kind: str) -> None:
        """Selects a kind (an unknown key selects the default kind)."""
    def samples(self, length: int) -> np.ndarray:
        """The window of max(1, length) samples for the current kind."""

class FftLookupTable:
    """The radix-2 FFT of one power-of-two length; inputs are zero-padded or cut."""
    def __init__(self, length: int) -> None: ...
    @property
    def n(self) -> int: ...
    def transform(self, samples: npt.ArrayLike) -> np.ndarray:
        """X[k] = sum x[m] e^(-i 2 pi k m / n), unscaled (complex128)."""
    def magnitude_spectrum(self, samples: npt.ArrayLike) -> tuple:
        """(bins, |X[k]| / n) for k = 0 .. n/2."""
    def magnitude_phase_spectrum(self, samples: npt.ArrayLike) -> tuple:
        """(bins, |X[k]| / n, phase in degrees) for k = 0 .. n/2."""
    def periodogram_spectrum(self, samples: npt.ArrayLike) -> tuple:
        """(bins, |X[k]|^2) for k = 0 .. n/2."""
    def autocorrelation(self, samples: npt.ArrayLike, lags: int, remove_dc: bool = False) -> tuple:
        """(lags, r[tau]) of N samples when the table has 2N points; not normalised."""

class FlatTopDesign:
    """A perfectly flat-top design: weights, positions, coefficients."""
    @property
    def w(self) -> np.ndarray: ...
    @property
    def n(self) -> np.ndarray: ...
    @property
    def a(self) -> np.ndarray: ...

class FramePipeline:
    """One analysis frame to its view: tapered by the catalogue window of its own length, zero-padded to the transform length, then transformed."""
    def __init__(self, n: int, view: SpectrumView, window_kind: str = 'rectangular') -> None: ...
    @property
    def n(self) -> int: ...
    @property
    def view(self) -> SpectrumView: ...
    @property
    def window_kind(self) -> str: ...
    def set_length(self, n: int) -> None: ...
    def set_view(self, view: SpectrumView) -> None: ...
    def set_window_kind(self, kind: str) -> bool: ...
    def compute(self, frame: npt.ArrayLike, on_failure: TaperFailure = TaperFailure.propagate) -> FrameSpectrum:
        """The view of a frame of at most n samples (longer frames are cut)."""
    @property
    def table_builds(self) -> int: ...
    @property
    def taper_builds(self) -> int: ...

class FrameSpectrum:
    """The view of one frame."""
    @property
    def values(self) -> np.ndarray: ...
    @property
    def phase(self) -> np.ndarray: ...
    @property
    def rectangular_taper(self) -> bool: ...

class Hdf5Contents:
    """Every dataset of an HDF5 file by its path, with the attributes of the file, its groups and its datasets."""
    @property
    def path(self) -> pathlib.Path: ...
    @property
    def quantities(self) -> dict: ...
    @property
    def attributes(self) -> dict: ...
    @property
    def groups(self) -> list: ...
    @property
    def meta(self) -> dict: ...
    @property
    def dataset_names(self) -> list: ...
    @property
    def data_vectors(self) -> dict: ...
    @property
    def n_quantities(self) -> int: ...
    def leaf_names(self) -> dict:
        """Leaf name -> full path, for the leaves that occur once."""
    def get(self, name: str) -> Any:
        """A quantity by full path, by path without leading slashes, or by unique leaf name; KeyError otherwise."""
    def summary(self, max_items: Optional[int] = None, show_attrs: bool = False, out: Optional[TextIO] = None) -> None:
        """The quantities' summary, with their attributes when `show_attrs`. Printed to `out` (a file object; sys.stdout when None)."""
    def summary_text(self, max_items: Optional[int] = None, show_attrs: bool = False) -> str:
        """The quantities' summary, with their attributes when `show_attrs`. Returned as text."""

class Hdf5QuantityInfo:
    """One dataset of an HDF5 file, without its values."""
    @property
    def path(self) -> str: ...
    @property
    def shape(self) -> tuple: ...
    @property
    def dtype(self) -> str: ...
    @property
    def attrs(self) -> dict: ...

class MatFile:
    """A MAT-file (Level 4, Level 5 or v7.3): its variables and header entries."""
    def __init__(self, path: PathLike, variables: dict, format: str = 'classic', meta: Optional[Dict[str, Any]] = None) -> None:
        """A MAT record from name -> value (arrays copied; dicts are structs, lists cells), for the writers."""
    @property
    def path(self) -> pathlib.Path: ...
    @property
    def format(self) -> str: ...
    @property
    def variables(self) -> dict: ...
    @property
    def meta(self) -> dict: ...
    @property
    def variable_names(self) -> list: ...
    @property
    def n_variables(self) -> int: ...
    def scalar_parameters(self) -> dict:
        """The variables holding one number or boolean, as plain values."""
    def array_variables(self) -> dict:
        """The arrays of more than one element."""
    def get(self, name: str) -> Any:
        """A variable, or a dotted path into structs ('s.a.b')."""
    def summary(self, include_header: bool = True, max_array_preview: int = 8, out: Optional[TextIO] = None) -> None:
        """The MAT summary: header entries, scalar parameters, arrays with a preview, and the rest. Printed to `out` (a file object; sys.stdout when None)."""
    def summary_text(self, include_header: bool = True, max_array_preview: int = 8) -> str:
        """The MAT summary: header entries, scalar parameters, arrays with a preview, and the rest. Returned as text."""

class OtherValue:
    """A value of a kind Travine keeps only by its type name and text."""
    def __init__(self, type_name: str, text: str) -> None: ...
    @property
    def type_name(self) -> str: ...
    @property
    def text(self) -> str: ...
    def __eq__(self, arg0: OtherValue) -> bool: ...
    def __hash__(self) -> int: ...

class ParquetDataFile:
    """A table of named one-dimensional columns, read from a Parquet file or from an HDF5 file in the variables layout."""
    def __init__(self, path: PathLike, variables: dict, meta: Optional[Dict[str, Any]] = None) -> None:
        """A table record from name -> one-dimensional array (copied, in dict order), for the writers. `path` names the source: its stem names the outputs."""
    @property
    def path(self) -> pathlib.Path: ...
    @property
    def variables(self) -> dict: ...
    @property
    def variable_names(self) -> list: ...
    @property
    def meta(self) -> dict: ...
    @property
    def data_vectors(self) -> dict: ...
    @property
    def n_samples(self) -> int: ...
    @property
    def n_variables(self) -> int: ...
    def get(self, name: str) -> np.ndarray:
        """The vector of that name; KeyError when there is none."""
    def summary(self, include_stats: bool = True, max_names: Optional[int] = None, out: Optional[TextIO] = None) -> None:
        """The table summary: path, counts and one line per variable. Printed to `out` (a file object; sys.stdout when None)."""
    def summary_text(self, include_stats: bool = True, max_names: Optional[int] = None) -> str:
        """The table summary: path, counts and one line per variable. Returned as text."""

class PowerScaling:
    """density: |X|^2 / (fs sum(w^2)), per hertz; spectrum: |X|^2 / sum(w)^2, a sinusoid's power at its bin.

Members:

  density

  spectrum"""
    density: PowerScaling
    spectrum: PowerScaling
    def __init__(self, value: int) -> None: ...
    @property
    def name(self) -> str: ...
    @property
    def value(self) -> int: ...

class PowerSpectralDensity:
    """Welch's averaged one-sided power spectrum."""
    @property
    def fs(self) -> float: ...
    @property
    def segments(self) -> int: ...
    @property
    def frequency(self) -> np.ndarray: ...
    @property
    def psd(self) -> np.ndarray: ...

class RawSignalFile:
    """A headerless raw signal file: little-endian int16 or float32 samples and the sampling frequency the caller gave."""
    def __init__(self, path: PathLike, signal: npt.ArrayLike, fs: float, meta: Optional[Dict[str, Any]] = None) -> None:
        """A raw signal record of int16 or float32 samples (copied), for the writers."""
    @property
    def path(self) -> pathlib.Path: ...
    @property
    def signal(self) -> np.ndarray: ...
    @property
    def fs(self) -> float: ...
    @property
    def dtype_name(self) -> str: ...
    @property
    def meta(self) -> dict: ...
    @property
    def n_samples(self) -> int: ...
    @property
    def dt(self) -> float: ...
    @property
    def T(self) -> float: ...
    @property
    def time(self) -> np.ndarray: ...
    def get(self, name: str) -> Any:
        """signal, fs, dt, T, time or dtype_name by the names a user would type ('x', 'data', 'FS', ...)."""
    def summary(self, out: Optional[TextIO] = None) -> None:
        """The raw signal's summary: path, sample type, count, fs, dt, T and the signal's range. Printed to `out` (a file object; sys.stdout when None)."""
    def summary_text(self) -> str:
        """The raw signal's summary: path, sample type, count, fs, dt, T and the signal's range. Returned as text."""

class Spectrogram:
    """The one-sided power of every whole frame."""
    @property
    def fs(self) -> float: ...
    @property
    def time(self) -> np.ndarray: ...
    @property
    def frequency(self) -> np.ndarray: ...
    @property
    def power(self) -> np.ndarray: ...

class SpectrumView:
    """What the frame pipeline computes.

Members:

  magnitude

  magnitude_phase

  periodogram

  autocorrelation

  autocovariance"""
    magnitude: SpectrumView
    magnitude_phase: SpectrumView
    periodogram: SpectrumView
    autocorrelation: SpectrumView
    autocovariance: SpectrumView
    def __init__(self, value: int) -> None: ...
    @property
    def name(self) -> str: ...
    @property
    def value(self) -> int: ...

class Storage:
    """Travine's storage behind numpy arrays: the base of every array a reader returns. The bytes live as long as any array (or record) refers to them."""
    @property
    def nbytes(self) -> int: ...
    @property
    def address(self) -> int: ...
    @property
    def maps_file(self) -> bool: ...

class TaperFailure:
    """When a window cannot be built at a frame's length: raise, or taper with ones.

Members:

  propagate

  use_rectangular"""
    propagate: TaperFailure
    use_rectangular: TaperFailure
    def __init__(self, value: int) -> None: ...
    @property
    def name(self) -> str: ...
    @property
    def value(self) -> int: ...

class Windows_Class:
    """The spectral window builders, as static methods."""
    @staticmethod
    def Blackman_E_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Blackman_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Nuttal_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Blackman_Nuttal_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Blackman_Harris_4th_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Blackman_Harris_7th_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Low_Side_Lobe_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Flat_Top_HFT70_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Flat_Top_HFT95_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Flat_Top_HFT90D_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Flat_Top_HFT116D_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Flat_Top_HFT144D_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Flat_Top_HFT196D_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Flat_Top_HFT223D_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Flat_Top_HFT248D_Win(N: int) -> np.ndarray:
        """The window of N samples (a single 1.0 below 2) as a float64 array."""
    @staticmethod
    def Flat_Top_ISO_Win(N: int, normwin: bool = False) -> np.ndarray:
        """The flat-top window of N samples; with normwin, divided by its peak."""
    @staticmethod
    def Flat_Top_E_ISO_Win(N: int, normwin: bool = False) -> np.ndarray:
        """The flat-top window of N samples; with normwin, divided by its peak."""
    @staticmethod
    def Flat_Top_P401_Win(N: int, normwin: bool = False) -> np.ndarray:
        """The flat-top window of N samples; with normwin, divided by its peak."""
    @staticmethod
    def _cosine_window(N: int, coeffs: npt.ArrayLike) -> np.ndarray: ...
    @staticmethod
    def UltraSpherical_Win(N: int, RdB: float, alpha: float) -> np.ndarray: ...
    @staticmethod
    def UltraSpherical_JH_Win(N: int, alpha: float, normwin: bool = True) -> np.ndarray: ...
    @staticmethod
    def UltraSphericalPoly(x: float, M: int, alpha: float) -> float: ...
    @staticmethod
    def EstZero(k: int, M: int, alpha: float) -> float: ...
    @staticmethod
    def UltraSphericalx0(RdB: float, M: int, alpha: float) -> float: ...
    @staticmethod
    def Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(N: int, M: int, D0: int, DN: int, delt: npt.ArrayLike, normwin: bool = False) -> FlatTopDesign: ...

def amplitude_distribution(samples: npt.ArrayLike, bins: Optional[int] = None, density: bool = False) -> AmplitudeDistribution:
    """Histogram (bins, or the Freedman-Diaconis count when None) and moments of the finite values."""

def available_cores() -> int:
    """The processors this process may run on: the default number of jobs."""

def clear_data_vectors(key: Optional[str] = None) -> None:
    """Empties the registry, or removes one entry (an unknown key is ignored)."""

def convert_csv_directory_to_hdf5(csv_directory: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = False, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None, pattern: Optional[str] = None, recursive: bool = False, skip_invalid: bool = False, keep_tree: bool = False, extension: str = 'sig', jobs: PathLike = None, file_timeout: PathLike = None) -> List[pathlib.Path]:
    """Converts every CSV file of a folder to HDF5; returns the paths written."""

def convert_csv_directory_to_mat(csv_directory: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = False, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None, pattern: Optional[str] = None, recursive: bool = False, skip_invalid: bool = False, keep_tree: bool = False, extension: str = 'sig', jobs: PathLike = None, file_timeout: PathLike = None) -> List[pathlib.Path]:
    """Converts every CSV file of a folder to MAT; returns the paths written."""

def convert_csv_directory_to_parquet(csv_directory: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = False, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None, pattern: Optional[str] = None, recursive: bool = False, skip_invalid: bool = False, keep_tree: bool = False, extension: str = 'sig', jobs: PathLike = None, file_timeout: PathLike = None) -> List[pathlib.Path]:
    """Converts every CSV file of a folder to Parquet; returns the paths written."""

def convert_csv_file_to_hdf5(src: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = True, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None) -> pathlib.Path:
    """Converts one CSV file to HDF5 (dest: a '.h5' file or a folder); returns the path written."""

def convert_csv_file_to_mat(src: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = True, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None) -> pathlib.Path:
    """Converts one CSV file to a MAT-file (dest: a '.mat' file or a folder); returns the path written."""

def convert_csv_file_to_parquet(src: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = True, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None) -> pathlib.Path:
    """Converts one CSV file to Parquet (dest: a '.parquet' file or a folder); returns the path written."""

def convert_hdf5_directory_to_parquet(hdf5_directory: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = False, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None, pattern: Optional[str] = None, recursive: bool = False, skip_invalid: bool = False, keep_tree: bool = False, extension: str = 'sig', jobs: PathLike = None, file_timeout: PathLike = None) -> List[pathlib.Path]:
    """Converts every HDF5 file of a folder to Parquet; returns the paths written."""

def convert_hdf5_file_to_parquet(src: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = True, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None) -> pathlib.Path:
    """Converts one HDF5 file of the variables layout to Parquet; returns the path written."""

def convert_mat_directory_to_parquet(mat_directory: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = False, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None, pattern: Optional[str] = None, recursive: bool = False, skip_invalid: bool = False, keep_tree: bool = False, extension: str = 'sig', jobs: PathLike = None, file_timeout: PathLike = None) -> List[pathlib.Path]:
    """Converts every MAT-file of a folder to Parquet; returns the paths written."""

def convert_mat_file_to_hdf5(src: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = True, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None) -> pathlib.Path:
    """Converts one MAT-file to HDF5 (dest: a '.h5' file or a folder); returns the path written."""

def convert_mat_file_to_parquet(src: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = True, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None) -> pathlib.Path:
    """Converts one MAT-file to Parquet (dest: a '.parquet' file or a folder); returns the path written."""

def convert_parquet_directory_to_hdf5(parquet_directory: PathLike, dest: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = False, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None, pattern: Optional[str] = None, recursive: bool = False, skip_invalid: bool = False, keep_tree: bool = False, extension: str = 'sig', jobs: PathLike = None, file_timeout: PathLike = None) -> List[pathlib.Path]:
    """Converts every Parquet file of a folder to HDF5; returns the paths written."""

def convert_parquet_file_to_hdf5(src: PathLike, hdf5_directory: PathLike, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = True, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None) -> pathlib.Path:
    """Converts one Parquet file to '{stem}.h5' in a folder; returns the path written."""

def convert_raw_signal_directory_to_hdf5(signal_directory: PathLike, dest: PathLike, fs: float, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = False, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None, pattern: Optional[str] = None, recursive: bool = False, skip_invalid: bool = False, keep_tree: bool = False, extension: str = 'sig', jobs: PathLike = None, file_timeout: PathLike = None) -> List[pathlib.Path]:
    """Converts every raw signal file of a folder to HDF5; returns the paths written."""

def convert_raw_signal_directory_to_mat(signal_directory: PathLike, dest: PathLike, fs: float, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = False, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None, pattern: Optional[str] = None, recursive: bool = False, skip_invalid: bool = False, keep_tree: bool = False, extension: str = 'sig', jobs: PathLike = None, file_timeout: PathLike = None) -> List[pathlib.Path]:
    """Converts every raw signal file of a folder to MAT; returns the paths written."""

def convert_raw_signal_directory_to_parquet(signal_directory: PathLike, dest: PathLike, fs: float, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = False, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None, pattern: Optional[str] = None, recursive: bool = False, skip_invalid: bool = False, keep_tree: bool = False, extension: str = 'sig', jobs: PathLike = None, file_timeout: PathLike = None) -> List[pathlib.Path]:
    """Converts every raw signal file of a folder to Parquet; returns the paths written."""

def convert_raw_signal_file_to_hdf5(src: PathLike, dest: PathLike, fs: float, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = True, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None) -> pathlib.Path:
    """Converts one raw signal file to HDF5; returns the path written."""

def convert_raw_signal_file_to_mat(src: PathLike, dest: PathLike, fs: float, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = True, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None) -> pathlib.Path:
    """Converts one raw signal file to a MAT-file; returns the path written."""

def convert_raw_signal_file_to_parquet(src: PathLike, dest: PathLike, fs: float, *, overwrite: bool = True, verbose: bool = True, progress: bool = True, register_vectors: bool = True, compression: Optional[str] = None, compression_opts: Optional[int] = 4, do_compression: bool = True, engine: str = 'auto', columns: Optional[List[str]] = None, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', dtype: Union[str, npt.DTypeLike] = 'int16', signal_name: Optional[str] = None, out: Optional[TextIO] = None) -> pathlib.Path:
    """Converts one raw signal file to Parquet; returns the path written."""

def find_mat_files(folder: PathLike, pattern: str = '*.mat', recursive: bool = False) -> List[pathlib.Path]:
    """The MAT-files of a folder matching `pattern`."""

def get_csv_variable(name: str, source: Union[PathLike, Record, str, None] = None) -> np.ndarray:
    """The vector `name` of a CsvDataFile, of the registry entry under a store key, or of the only registry entry (None)."""

def get_data_vector(name: str, source: Union[PathLike, Record, str, None] = None) -> np.ndarray:
    """The vector `name` of a ParquetDataFile, of the registry entry under a store key, or of the only registry entry (None)."""

def get_hdf5_quantity(name: str, source: Union[PathLike, Record, str, None]) -> Any:
    """One quantity of an Hdf5Contents, or read alone from a file."""

def get_mat_variable(name: str, source: Union[PathLike, Record, str, None]) -> Any:
    """A variable, or a dotted path into structs, of a MatFile or of a file."""

def is_lag_view(view: SpectrumView) -> bool:
    """True for the autocorrelation and autocovariance."""

def is_power_of_two(n: int) -> bool:
    """True when n >= 2 and n is a power of two."""

def list_csv_header(path: PathLike, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8') -> Optional[List[str]]:
    """The first content line's trimmed fields when it is a header, else None."""

def list_csv_variables(path: PathLike, has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8') -> List[str]:
    """The column names read_csv_file would give."""

def list_hdf5_quantities(path: PathLike) -> List[str]:
    """The dataset paths in visit order."""

def list_hdf5_quantities_info(path: PathLike) -> List[Hdf5QuantityInfo]:
    """One Hdf5QuantityInfo per dataset (path, shape, dtype, attrs), in visit order; reads no values."""

def list_hdf5_variables(path: PathLike) -> List[str]:
    """The variable names in table order."""

def list_mat_parameters(source: Union[PathLike, Record, str, None]) -> dict:
    """The scalar parameters of a MatFile or of a file."""

def list_mat_variables(source: Union[PathLike, Record, str, None]) -> List[str]:
    """The variable names of a MatFile or of a file."""

def list_parquet_variables(path: PathLike) -> List[str]:
    """The variable names of a Parquet file, restored index included."""

def load_csv_files(source: PathLike, pattern: str = '*.csv', recursive: bool = False, has_header: Optional[bool] = None, delimiter: Optional[str] = None, columns: Optional[List[str]] = None, encoding: str = 'utf-8', register_vectors: bool = True, decimal: str = '.') -> List[CsvDataFile]:
    """Reads the file, or every file of the folder matching `pattern`, each registered under its stem."""

def load_hdf5_files(source: PathLike, pattern: str = '*.h5', recursive: bool = False, columns: Optional[List[str]] = None, register_vectors: bool = True) -> List[ParquetDataFile]:
    """Reads the file, or every file of the folder matching `pattern`, each registered under its stem."""

def load_mat_files(source: PathLike, pattern: str = '*.mat', recursive: bool = False, register_vectors: bool = False) -> List[MatFile]:
    """Reads the file, or every file of the folder matching `pattern`."""

def load_parquet_files(source: PathLike, pattern: str = '*.parquet', recursive: bool = False, columns: Optional[List[str]] = None, register_vectors: bool = True) -> List[ParquetDataFile]:
    """Reads the file, or every file of the folder matching `pattern`, each registered under its stem."""

def merge_hdf5_directory_to_hdf5(source_directory: PathLike, destination: PathLike, pattern: str = '*.h5', recursive: bool = False, columns: Optional[List[str]] = None, add_source_columns: bool = True, overwrite: bool = True, verbose: bool = True, compression: Optional[str] = 'gzip', compression_opts: Optional[int] = 4, layout: str = 'table', out: Optional[TextIO] = None, progress: bool = True, jobs: object = None, file_timeout: Optional[float] = None) -> pathlib.Path:
    """Combines the HDF5 files of a folder into one HDF5 file."""

def merge_mat_directory_to_hdf5(source_directory: PathLike, destination: PathLike, pattern: str = '*.mat', recursive: bool = False, add_source_columns: bool = True, overwrite: bool = True, verbose: bool = True, compression: Optional[str] = 'gzip', compression_opts: Optional[int] = 4, layout: str = 'table', out: Optional[TextIO] = None, progress: bool = True, jobs: object = None, file_timeout: Optional[float] = None) -> pathlib.Path:
    """Combines the MAT-files of a folder into one HDF5 file."""

def merge_mat_directory_to_mat(source_directory: PathLike, destination: PathLike, pattern: str = '*.mat', recursive: bool = False, overwrite: bool = True, do_compression: bool = True, verbose: bool = True, out: Optional[TextIO] = None, progress: bool = True, jobs: object = None, file_timeout: Optional[float] = None) -> pathlib.Path:
    """Combines the MAT-files of a folder into one MAT-file, a struct per file."""

def merge_parquet_directory_to_parquet(source_directory: PathLike, destination: PathLike, pattern: str = '*.parquet', recursive: bool = False, columns: Optional[List[str]] = None, add_source_columns: bool = True, overwrite: bool = True, verbose: bool = True, engine: str = 'auto', compression: Optional[str] = 'snappy', out: Optional[TextIO] = None, index: bool = False, progress: bool = True, jobs: object = None, file_timeout: Optional[float] = None) -> pathlib.Path:
    """Stacks the Parquet files of a folder into one Parquet file."""

def nearest_fft_length(n: int) -> int:
    """A requested analysis length snapped to a power of two from MIN_FFT_LENGTH to MAX_FFT_LENGTH."""

def parquet_files_to_hdf5(source: PathLike, pattern: str = '*.parquet', recursive: bool = False, columns: Optional[List[str]] = None, output_dir: Optional[PathLike] = None, register_vectors: bool = False, compression: Optional[str] = 'gzip', compression_opts: Optional[int] = 4, overwrite: bool = True) -> List[pathlib.Path]:
    """Writes every Parquet file found as '{stem}.h5'; returns the paths written."""

def parquet_to_hdf5(path: PathLike, output: Optional[PathLike] = None, columns: Optional[List[str]] = None, register_vectors: bool = True, compression: Optional[str] = 'gzip', compression_opts: Optional[int] = 4, overwrite: bool = True) -> pathlib.Path:
    """Reads a Parquet file and writes it as HDF5; returns the path written."""

def print_csv_summary(item: CsvDataFile, include_stats: bool = True, max_names: Optional[int] = None, max_comment_chars: int = 160, out: Optional[TextIO] = None) -> None:
    """Prints the CSV summary to `out` (sys.stdout when None)."""

def print_file_summary(item: ParquetDataFile, include_stats: bool = True, max_names: Optional[int] = None, out: Optional[TextIO] = None) -> None:
    """Prints the table summary to `out` (sys.stdout when None)."""

def print_hdf5_quantities(source: Union[PathLike, Record, str, None], max_items: Optional[int] = None, show_attrs: bool = False, out: Optional[TextIO] = None) -> None:
    """Prints the quantities of an Hdf5Contents or of a file to `out` (sys.stdout when None)."""

def print_mat_summary(source: Union[PathLike, Record, str, None], include_header: bool = True, max_array_preview: int = 8, out: Optional[TextIO] = None) -> None:
    """Prints the summary of a MatFile or of a file to `out` (sys.stdout when None)."""

def print_raw_signal_summary(item: RawSignalFile, out: Optional[TextIO] = None) -> None:
    """Prints the raw signal's summary to `out` (sys.stdout when None)."""

def print_signal_record_summary(record: Record, out: Optional[TextIO] = None) -> None:
    """Prints the summary of any reader's record with its usual arguments to `out` (sys.stdout when None)."""

def read_csv_file(path: PathLike, has_header: Optional[bool] = None, delimiter: Optional[str] = None, columns: Optional[List[str]] = None, encoding: str = 'utf-8', store_key: Optional[str] = None, register_vectors: bool = True, decimal: str = '.') -> CsvDataFile:
    """Reads a CSV file into one vector per column: int64, float64 (NaN for missing cells), bool or object (texts). `has_header`: None detects it. `delimiter`: None or 'auto' guesses, '\\\\s+' for white space, or one character. `columns`: these columns in this order. `encoding`: utf-8, utf-8-sig, latin-1 or ascii. `decimal`: '.' or ','."""

def read_hdf5_file(path: PathLike, columns: Optional[List[str]] = None, store_key: Optional[str] = None, register_vectors: bool = True) -> ParquetDataFile:
    """Reads an HDF5 file in the variables layout (group 'variables', names in 'variable_names') into a table."""

def read_hdf5_quantities(path: PathLike, names: Optional[List[str]] = None, register_vectors: bool = True, store_key: Optional[str] = None, load_data: bool = True) -> Hdf5Contents:
    """Reads every dataset of any HDF5 file (or those `names` selects) by its path, with all attributes."""

def read_mat_file(path: PathLike, register_vectors: bool = True, store_key: Optional[str] = None) -> MatFile:
    """Reads a MAT-file (Level 4, Level 5 compressed or not, or v7.3). Registers the arrays and the numeric scalars under `store_key` (the file's stem when None)."""

def read_parquet_file(path: PathLike, columns: Optional[List[str]] = None, store_key: Optional[str] = None, register_vectors: bool = True) -> ParquetDataFile:
    """Reads a Parquet file into one vector per column, a stored index restored as a variable."""

def read_raw_signal_file(path: PathLike, fs: float, dtype: Union[str, npt.DTypeLike] = 'int16', register_vectors: bool = True, store_key: Optional[str] = None) -> RawSignalFile:
    """Reads a headerless file of little-endian samples. `dtype`: 'int16' (also 'int', 'i16', ...) or 'float32' (also 'float', 'f32', ...), or a numpy element type. Registers the signal under `store_key` (the file's stem when None) unless `register_vectors` is off."""

def read_signal_record(path: PathLike, format: Optional[str] = None, fs: Optional[float] = None, dtype: Union[str, npt.DTypeLike] = 'int16', has_header: Optional[bool] = None, delimiter: Optional[str] = None, encoding: str = 'utf-8', decimal: str = '.', register_vectors: bool = True, store_key: Optional[str] = None) -> Any:
    """Reads a signal file with the reader of `format` ('hdf5', 'parquet', 'mat', 'csv' or 'sig'; None: by the extension) into that reader's record. Raw files need `fs`."""

def register_data_vectors(store_key: str, vectors: dict) -> None:
    """Sets (or replaces, keeping its place) the entry under `store_key` with copies of the arrays."""

def spectrogram(samples: npt.ArrayLike, fs: float = 1.0, frame: int = 256, hop: int = 128, window: str = 'rectangular', scaling: PowerScaling = PowerScaling.density, decibels: bool = False) -> Spectrogram:
    """The spectrogram: frame k covers samples [k hop, k hop + frame), whole frames only, tapered by the symmetric catalogue window, not detrended, its one-sided scaled power (in dB with decibels)."""

def transform_length(view: SpectrumView, n: int) -> int:
    """The transform length a view needs for an analysis length n: 2n for lag views, else n."""

def welch(samples: npt.ArrayLike, fs: float = 1.0, segment: int = 256, overlap: float = 50.0, window: str = 'rectangular', scaling: PowerScaling = PowerScaling.density) -> PowerSpectralDensity:
    """Welch's power spectral density: segments of `segment` samples every floor(segment (100 - overlap) / 100) samples (at least 1), tapered by the symmetric catalogue window, not detrended, one-sided, averaged."""

def window_builder(kind: str) -> Any:
    """The builder (length -> samples) of a window kind, or None for an unknown kind."""

def window_label(kind: str) -> str:
    """The menu label of a window kind; 'Rectangular' for an unknown kind."""

def write_combined_mat_file(files: List[MatFile], output: PathLike, source_directory: Optional[PathLike] = None, overwrite: bool = True, do_compression: bool = True, report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes several MAT records into one MAT-file, a struct per file; returns the path written."""

def write_csv_to_hdf5(item: CsvDataFile, output: Optional[PathLike] = None, compression: Optional[str] = 'gzip', compression_opts: Optional[int] = 4, overwrite: bool = True, report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes a CSV record as an HDF5 file in the variables layout; returns the path written."""

def write_csv_to_mat(item: CsvDataFile, output: Optional[PathLike] = None, overwrite: bool = True, do_compression: bool = True, report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes a CSV record as a Level 5 MAT-file; returns the path written."""

def write_csv_to_parquet(item: CsvDataFile, output: Optional[PathLike] = None, overwrite: bool = True, engine: str = 'auto', compression: Optional[str] = 'snappy', index: bool = False, report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes a CSV record as a Parquet file; returns the path written."""

def write_hdf5_files_to_hdf5(paths: List[PathLike], output: PathLike, source_directory: Optional[PathLike] = None, columns: Optional[List[str]] = None, add_source_columns: bool = True, overwrite: bool = True, compression: Optional[str] = 'gzip', compression_opts: Optional[int] = 4, layout: str = 'table', report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes HDF5 files as one HDF5 file: 'table' stacks their rows, 'nested' keeps each in a group."""

def write_hdf5_to_parquet(item: ParquetDataFile, output: Optional[PathLike] = None, overwrite: bool = True, engine: str = 'auto', compression: Optional[str] = 'snappy', index: bool = False, report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes a table record as a Parquet file; returns the path written."""

def write_mat_files_to_hdf5(files: List[MatFile], output: PathLike, source_directory: Optional[PathLike] = None, add_source_columns: bool = True, compression: Optional[str] = 'gzip', compression_opts: Optional[int] = 4, overwrite: bool = True, layout: str = 'table', report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes MAT records as one HDF5 file: 'table' stacks their rows, 'nested' keeps each in a group."""

def write_mat_to_hdf5(item: MatFile, output: Optional[PathLike] = None, compression: Optional[str] = 'gzip', compression_opts: Optional[int] = 4, overwrite: bool = True, report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes a MAT record as an HDF5 file in the variables layout; returns the path written."""

def write_mat_to_parquet(item: MatFile, output: Optional[PathLike] = None, overwrite: bool = True, engine: str = 'auto', compression: Optional[str] = 'snappy', index: bool = False, report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes a MAT record's variables as one flat table in a Parquet file; returns the path written."""

def write_parquet_files_to_parquet(paths: List[PathLike], output: PathLike, columns: Optional[List[str]] = None, add_source_columns: bool = True, overwrite: bool = True, engine: str = 'auto', compression: Optional[str] = 'snappy', index: bool = False) -> pathlib.Path:
    """Stacks Parquet files into one Parquet file with columns naming each row's source."""

def write_parquet_to_hdf5(item: ParquetDataFile, output: Optional[PathLike] = None, compression: Optional[str] = 'gzip', compression_opts: Optional[int] = 4, overwrite: bool = True, report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes a table record as an HDF5 file in the variables layout; returns the path written."""

def write_raw_signal_to_hdf5(item: RawSignalFile, output: Optional[PathLike] = None, signal_name: Optional[str] = None, overwrite: bool = True, compression: Optional[str] = 'gzip', compression_opts: Optional[int] = 4, report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes a raw signal as an HDF5 file in the variables layout; returns the path written."""

def write_raw_signal_to_mat(item: RawSignalFile, output: Optional[PathLike] = None, signal_name: Optional[str] = None, overwrite: bool = True, do_compression: bool = True, report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes a raw signal as a Level 5 MAT-file; returns the path written."""

def write_raw_signal_to_parquet(item: RawSignalFile, output: Optional[PathLike] = None, signal_name: Optional[str] = None, overwrite: bool = True, engine: str = 'auto', compression: Optional[str] = 'snappy', index: bool = False, report: Optional[TextIO] = None) -> pathlib.Path:
    """Writes a raw signal with fs, dt and T columns as a Parquet file; returns the path written."""
