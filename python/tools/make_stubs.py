"""Writes travine/__init__.pyi from the built module: pybind11's signatures with the element types
spelled for editors (paths, numpy arrays, the records), and the Python functions' signatures.

    PYTHONPATH=build/python /usr/bin/python3 python/tools/make_stubs.py > python/travine/__init__.pyi
"""

import inspect
import re
import sys

import travine
from travine import _travine

HEADER = '''"""Travine, the data I/O library of Kestrion, for Python (type stubs)."""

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
'''

# Arguments pybind11 can only call `object`, by name.
ARGUMENTS = {
    "out": "Optional[TextIO]",
    "report": "Optional[TextIO]",
    "dtype": "Union[str, npt.DTypeLike]",
    "source": "Union[PathLike, Record, str, None]",
    "record": "Record",
    "vectors": "Mapping[str, npt.ArrayLike]",
    "signal": "npt.ArrayLike",
    "meta": "Optional[Dict[str, Any]]",
}
# The conversions' options.
OPTION_TYPES = {
    "overwrite": "bool", "verbose": "bool", "progress": "bool", "register_vectors": "bool",
    "compression": "Optional[str]", "compression_opts": "Optional[int]", "do_compression": "bool",
    "engine": "str", "columns": "Optional[List[str]]", "has_header": "Optional[bool]",
    "delimiter": "Optional[str]", "encoding": "str", "signal_name": "Optional[str]",
    "pattern": "Optional[str]", "recursive": "bool", "skip_invalid": "bool", "keep_tree": "bool",
    "extension": "str",
}
# Results pybind11 can only call `object`, by function.
ARRAY_RESULTS = {"get_csv_variable", "get_data_vector", "signal", "time", "CsvDataFile.get", "ParquetDataFile.get",
                 "samples", "transform",
                 "values", "phase", "w", "n", "a", "UltraSpherical_Win", "UltraSpherical_JH_Win", "_cosine_window",
                 "frequency", "psd", "power", "edges", "counts"}


def spell(text):
    text = text.replace("travine._travine.", "").replace("os.PathLike", "PathLike")
    text = text.replace("numpy.ndarray[numpy.float64]", "npt.ArrayLike")
    text = text.replace("numpy.ndarray[complex]", "npt.ArrayLike")
    return text


def parameters(text):
    """The parameter list of a pybind11 signature with the spellings above."""
    out, depth, current = [], 0, ""
    for ch in text:
        depth += ch in "[("
        depth -= ch in "])"
        if ch == "," and depth == 0:
            out.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        out.append(current.strip())
    spelled = []
    for p in out:
        name = p.split(":")[0].strip()
        default = " = " + p.split(" = ", 1)[1] if " = " in p else ""
        default = re.sub(r"<(\w+)\.(\w+): \d+>", r"\1.\2", default)
        if name in ARGUMENTS and p.split(":", 1)[1].split(" = ")[0].strip() == "object":
            p = f"{name}: {ARGUMENTS[name]}{default}"
        p = re.sub(r"<(\w+)\.(\w+): \d+>", r"\1.\2", p)
        spelled.append(spell(p))
    return ", ".join(spelled)


def pybind_signature(name, doc, result_name=None):
    first = re.sub(r"^(\w+\()self: [\w.]+", r"\1self", doc.strip().splitlines()[0])
    match = re.match(r"(\w+)\((.*)\) -> (.*)$", first)
    if match is None:
        raise ValueError(f"no signature for {name}: {first!r}")
    params, result = match.group(2), spell(match.group(3)).replace("PathLike", "pathlib.Path")
    if result == "object" and (name in ARRAY_RESULTS or result_name in ARRAY_RESULTS or name.endswith("_Win")):
        result = "np.ndarray"
    if result == "object":
        result = "Any"
    return f"def {name}({parameters(params)}) -> {result}: ..."


def docstring(doc, indent):
    lines = [line for line in doc.strip().splitlines()[1:] if line.strip()]
    if not lines:
        return ""
    text = " ".join(line.strip() for line in lines).replace('"""', "'''").replace("\\", "\\\\")
    return f'\n{indent}    """{text}"""'


def function_stub(name, f, indent=""):
    if isinstance(f, type(len)) or type(f).__name__ == "builtin_function_or_method":
        sig = pybind_signature(name, f.__doc__)
        body = docstring(f.__doc__, indent)
        return f"{indent}{sig[:-4]}{body}" if body else f"{indent}{sig}"
    sig = inspect.signature(f)
    params = []
    for p in sig.parameters.values():
        positional = "float" if p.name == "fs" else "PathLike"
        annotation = ARGUMENTS.get(p.name) or OPTION_TYPES.get(p.name) or positional
        text = f"{p.name}: {annotation}"
        if p.default is not inspect.Parameter.empty:
            text += f" = {p.default!r}"
        if p.kind is inspect.Parameter.KEYWORD_ONLY and "*" not in params:
            params.append("*")
        params.append(text)
    result = "List[pathlib.Path]" if "directory" in name else "pathlib.Path"
    summary = f.__doc__.strip().splitlines()[0]
    return f'{indent}def {name}({", ".join(params)}) -> {result}:\n{indent}    """{summary}"""'


def class_stub(name, cls):
    if hasattr(cls, "__members__"):
        members = [f"    {member}: {name}" for member in cls.__members__]
        return "\n".join([f"class {name}:", f'    """{cls.__doc__.strip()}"""'] + members +
                         ["    def __init__(self, value: int) -> None: ...", "    @property",
                          "    def name(self) -> str: ...", "    @property", "    def value(self) -> int: ..."])
    lines = [f"class {name}:"]
    if cls.__doc__:
        lines.append(f'    """{cls.__doc__.strip()}"""')
    for attr, value in cls.__dict__.items():
        if attr.startswith("__") and attr not in ("__init__", "__eq__", "__hash__"):
            continue
        if isinstance(value, property):
            first = (value.fget.__doc__ or "").strip().splitlines()[0]
            result = spell(re.match(r".*-> (.*)$", first).group(1)).replace("PathLike", "pathlib.Path")
            if result == "object":
                result = ("np.ndarray" if attr in ARRAY_RESULTS else
                          "Optional[List[str]]" if attr == "header" else
                          "Optional[np.ndarray]" if attr == "density" else "Any")
            lines.append(f"    @property\n    def {attr}(self) -> {result}: ...")
        elif type(value).__name__ == "instancemethod" or callable(value):
            func = getattr(cls, attr)
            if not hasattr(func, "__doc__") or not func.__doc__:
                continue
            if not func.__doc__.strip().startswith(attr + "("):
                continue
            static = isinstance(value, staticmethod)
            sig = pybind_signature(attr, func.__doc__, f"{name}.{attr}")
            if static:
                lines.append("    @staticmethod")
            body = docstring(func.__doc__, "    ")
            lines.append(f"    {sig[:-4]}{body}" if body else f"    {sig}")
    return "\n".join(lines)


def main():
    parts = [HEADER]
    public = [n for n in dir(travine) if not n.startswith("_") and n not in ("DATA_VECTORS", "DataVectors")]
    for name in public:
        value = getattr(travine, name)
        if isinstance(value, type):
            parts.append(class_stub(name, value))
    for name in public:
        value = getattr(travine, name)
        if callable(value) and not isinstance(value, type):
            parts.append(function_stub(name, value))
    sys.stdout.write("\n\n".join(parts) + "\n")


main()
