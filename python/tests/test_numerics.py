"""The window catalogue and the spectrum views against scipy.signal and numpy.fft."""

import numpy as np
import pytest
import scipy.signal.windows as windows

import travine


@pytest.mark.parametrize("kind, reference", [
    ("rectangular", lambda n: np.ones(n)),
    ("blackman_harris_4", windows.blackmanharris),
    ("ultraspherical", lambda n: windows.chebwin(n, 60)),
])
@pytest.mark.parametrize("length", [16, 33])
def test_catalogue_windows_match_scipy(kind, reference, length):
    np.testing.assert_allclose(travine.window_builder(kind)(length), reference(length), atol=1e-12)


def test_catalogue_is_complete_and_in_menu_order():
    keys = [key for key, _ in travine.WINDOW_TYPES]
    assert len(keys) == 22 and keys[0] == travine.DEFAULT_WINDOW_KIND
    assert all(travine.window_builder(key) is not None for key in keys)
    assert travine.window_builder("hann") is None
    assert travine.window_label("hann") == "Rectangular"


def test_window_cache_rebuilds_for_a_new_kind():
    cache = travine.DftWindowCache()
    cache.set_kind("blackman_harris_4")
    np.testing.assert_allclose(cache.samples(9), windows.blackmanharris(9), atol=1e-12)
    cache.set_kind("no such window")
    assert cache.kind == "rectangular"


@pytest.fixture
def frame():
    t = np.arange(64)
    return np.sin(2 * np.pi * 5 * t / 64) + 0.25 * np.cos(2 * np.pi * 12 * t / 64) + 0.1


@pytest.mark.parametrize("window_kind", ["rectangular", "blackman_harris_4"])
def test_spectrum_views_match_numpy_fft(frame, window_kind):
    taper = travine.window_builder(window_kind)(64)
    spectrum = np.fft.rfft(frame * taper)
    magnitude = travine.FramePipeline(64, travine.SpectrumView.magnitude, window_kind).compute(frame)
    np.testing.assert_allclose(magnitude.values, np.abs(spectrum) / 64, atol=1e-12)
    phase = travine.FramePipeline(64, travine.SpectrumView.magnitude_phase, window_kind).compute(frame)
    assert phase.phase.shape == (33,)
    periodogram = travine.FramePipeline(64, travine.SpectrumView.periodogram, window_kind).compute(frame)
    np.testing.assert_allclose(periodogram.values, np.abs(spectrum) ** 2, rtol=1e-10, atol=1e-9)


@pytest.mark.parametrize("view, dc_removed", [
    (travine.SpectrumView.autocorrelation, False),
    (travine.SpectrumView.autocovariance, True),
])
def test_lag_views_match_numpy_correlate(frame, view, dc_removed):
    assert travine.is_lag_view(view) and travine.transform_length(view, 64) == 128
    lags = travine.FramePipeline(64, view).compute(frame).values
    expected = np.correlate(frame, frame, "full")[63:]
    if dc_removed:
        # The DC bin of the 2N-point transform is zeroed: every lag loses (sum x)^2 / 2N.
        expected = expected - frame.sum() ** 2 / 128
    np.testing.assert_allclose(lags, expected, atol=1e-9)


def test_fft_table_transform_matches_numpy(frame):
    table = travine.FftLookupTable(64)
    np.testing.assert_allclose(table.transform(frame), np.fft.fft(frame), atol=1e-10)
    bins, magnitude = table.magnitude_spectrum(frame)
    np.testing.assert_array_equal(bins, np.arange(33.0))
    np.testing.assert_allclose(magnitude, np.abs(np.fft.rfft(frame)) / 64, atol=1e-12)
    assert travine.nearest_fft_length(3073) == 4096


def test_pipeline_rejects_a_length_that_is_not_a_power_of_two():
    with pytest.raises(ValueError):
        travine.FramePipeline(100, travine.SpectrumView.magnitude)
