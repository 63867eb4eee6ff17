"""DATA_VECTORS as a mapping over the library's registry, and the registry functions."""

from collections.abc import Mapping

import numpy as np
import pytest

import travine


def test_data_vectors_is_a_live_mapping_in_insertion_order(csv_file, raw_file):
    assert isinstance(travine.DATA_VECTORS, Mapping) and len(travine.DATA_VECTORS) == 0
    travine.read_raw_signal_file(raw_file, 100.0)
    travine.read_csv_file(csv_file, store_key="bench")
    assert list(travine.DATA_VECTORS) == ["run", "bench"]
    assert "bench" in travine.DATA_VECTORS and "other" not in travine.DATA_VECTORS
    assert list(travine.DATA_VECTORS["bench"]) == ["time", "volts", "label"]
    assert list(travine.DATA_VECTORS["run"]) == ["signal", "fs", "dt", "T"]
    assert dict(travine.DATA_VECTORS.items()).keys() == {"run", "bench"}


def test_a_replaced_entry_keeps_its_place(csv_file, raw_file):
    travine.read_raw_signal_file(raw_file, 100.0)
    travine.read_csv_file(csv_file, store_key="bench")
    travine.register_data_vectors("run", {"v": np.arange(3)})
    assert list(travine.DATA_VECTORS) == ["run", "bench"]
    assert list(travine.DATA_VECTORS["run"]) == ["v"]


def test_register_vectors_off_leaves_the_registry_alone(raw_file):
    travine.read_raw_signal_file(raw_file, 100.0, register_vectors=False)
    assert len(travine.DATA_VECTORS) == 0


@pytest.mark.parametrize("key, remaining", [(None, []), ("run", ["bench"]), ("unknown", ["run", "bench"])])
def test_clear_data_vectors(csv_file, raw_file, key, remaining):
    travine.read_raw_signal_file(raw_file, 100.0)
    travine.read_csv_file(csv_file, store_key="bench")
    travine.clear_data_vectors(key)
    assert list(travine.DATA_VECTORS) == remaining


def test_get_data_vector_by_source(csv_file, table_h5):
    table = travine.read_hdf5_file(table_h5)
    np.testing.assert_array_equal(travine.get_data_vector("zeta", table), [3.0, 2.0, 1.0])
    np.testing.assert_array_equal(travine.get_data_vector("zeta"), [3.0, 2.0, 1.0])
    travine.read_csv_file(csv_file)
    np.testing.assert_array_equal(travine.get_data_vector("volts", "run"), [1.5, -2.25, 3.0])
    with pytest.raises(RuntimeError, match=r"Multiple loads in DATA_VECTORS; pass a store key. Keys: \['table', 'run'\]"):
        travine.get_data_vector("zeta")


def test_registered_arrays_are_copies(csv_file):
    values = np.arange(4.0)
    travine.register_data_vectors("k", {"v": values})
    values[0] = 99.0
    assert travine.DATA_VECTORS["k"]["v"][0] == 0.0
