"""DATA_VECTORS: the library's process-wide registry as a read-only mapping."""

from collections.abc import Mapping

from . import _travine


class DataVectors(Mapping):
    """Store key -> {vector name: numpy array}, both in first-insertion order.

    A live view of the library's registry: readers add to it, clear_data_vectors removes from it.
    Each lookup gives a new dict whose arrays view the registry's storage.
    """

    __slots__ = ()

    def __getitem__(self, key):
        return _travine._data_vectors_entry(key)

    def __iter__(self):
        return iter(_travine._data_vectors_keys())

    def __len__(self):
        return len(_travine._data_vectors_keys())

    def __contains__(self, key):
        return isinstance(key, str) and key in _travine._data_vectors_keys()

    def __repr__(self):
        entries = ", ".join(f"{key!r}: {list(self[key])!r}" for key in self)
        return f"DATA_VECTORS({{{entries}}})"


DATA_VECTORS = DataVectors()
