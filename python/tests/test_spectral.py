"""Welch's spectrum and the spectrogram against scipy.signal with the same window, the amplitude
distribution against numpy.histogram and scipy.stats."""

import math

import numpy as np
import pytest
import scipy.signal as signal
import scipy.stats as stats

import travine


def noisy_tone(count, seed=1):
    rng = np.random.default_rng(seed)
    return np.sin(0.07 * np.arange(count)) + 0.3 * rng.standard_normal(count)


def step_of(segment, overlap):
    return max(1, math.floor(segment * (100 - overlap) / 100))


@pytest.mark.parametrize("kind", ["rectangular", "blackman_harris_4", "hft95", "ultraspherical",
                                  "flat_top_duda"])
@pytest.mark.parametrize("segment, overlap", [(256, 50.0), (255, 30.0), (100, 0.0), (64, 99.0)])
@pytest.mark.parametrize("scaling", ["density", "spectrum"])
def test_welch_is_scipys(kind, segment, overlap, scaling):
    x = noisy_tone(5000)
    step = step_of(segment, overlap)
    window = travine.window_builder(kind)(segment)
    f, expected = signal.welch(x, fs=250.0, window=window, nperseg=segment,
                               noverlap=segment - step, detrend=False, scaling=scaling)
    ours = travine.welch(x, fs=250.0, segment=segment, overlap=overlap, window=kind,
                         scaling=getattr(travine.PowerScaling, scaling))
    assert ours.segments == (x.size - segment) // step + 1
    assert ours.fs == 250.0
    np.testing.assert_allclose(ours.frequency, f, rtol=1e-12, atol=0)
    np.testing.assert_allclose(ours.psd, expected, rtol=1e-10, atol=0)


def test_welch_of_integers_and_without_fs():
    x = (noisy_tone(3000) * 1000).astype(np.int16)
    ours = travine.welch(x, segment=128, overlap=50.0, window="nuttall")
    f, expected = signal.welch(x.astype(np.float64), window=travine.window_builder("nuttall")(128),
                               nperseg=128, noverlap=64, detrend=False)
    np.testing.assert_allclose(ours.frequency, f, rtol=1e-12)
    assert ours.frequency[-1] == 0.5  # cycles per sample
    np.testing.assert_allclose(ours.psd, expected, rtol=1e-10, atol=0)


@pytest.mark.parametrize("kind", ["rectangular", "blackman", "flat_top_iso", "ultraspherical_jh"])
@pytest.mark.parametrize("frame, hop", [(256, 128), (99, 40), (64, 100), (32, 1)])
def test_spectrogram_is_scipys(kind, frame, hop):
    x = noisy_tone(2000, seed=2)
    window = travine.window_builder(kind)(frame)
    f, t, expected = signal.spectrogram(x, fs=50.0, window=window, nperseg=frame,
                                        noverlap=frame - hop, detrend=False, scaling="density",
                                        mode="psd")
    ours = travine.spectrogram(x, fs=50.0, frame=frame, hop=hop, window=kind)
    np.testing.assert_allclose(ours.time, t, rtol=1e-12)
    np.testing.assert_allclose(ours.frequency, f, rtol=1e-12)
    assert ours.power.shape == (t.size, f.size)
    np.testing.assert_allclose(ours.power, expected.T, rtol=1e-10, atol=0)


def test_spectrogram_scalings_and_decibels():
    x = noisy_tone(1000, seed=3)
    window = travine.window_builder("blackman")(100)
    _, _, expected = signal.spectrogram(x, window=window, nperseg=100, noverlap=50, detrend=False,
                                        scaling="spectrum")
    ours = travine.spectrogram(x, frame=100, hop=50, window="blackman",
                               scaling=travine.PowerScaling.spectrum, decibels=True)
    np.testing.assert_allclose(ours.power, 10 * np.log10(expected.T), rtol=1e-10)


def test_spectral_errors():
    x = noisy_tone(100)
    with pytest.raises(ValueError, match="fewer than one segment"):
        travine.welch(x, segment=101)
    with pytest.raises(ValueError, match="unknown window kind 'hann'"):
        travine.spectrogram(x, frame=16, hop=8, window="hann")
    with pytest.raises(ValueError, match="overlap"):
        travine.welch(x, segment=16, overlap=150.0)


def edge_heavy():
    # Values on and within a rounding error of the edges of 10 bins over [0, 1].
    edges = np.linspace(0.0, 1.0, 11)
    near = np.concatenate([edges, np.nextafter(edges, -1), np.nextafter(edges, 2), [0.3, 0.7]])
    return np.clip(near, 0.0, 1.0)


@pytest.mark.parametrize("values", [
    noisy_tone(10000, seed=4),
    np.random.default_rng(5).exponential(size=3001),
    (noisy_tone(5000, seed=6) * 300).astype(np.int16),
    np.random.default_rng(7).integers(-3, 4, size=1000),  # few distinct values
    edge_heavy(),
    np.full(10, 2.5),
    np.array([7.0]),
], ids=["tone", "exponential", "int16", "few-values", "edges", "constant", "single"])
@pytest.mark.parametrize("bins", [None, 1, 10, 37])
def test_histogram_counts_are_numpys(values, bins):
    ours = travine.amplitude_distribution(values, bins=bins)
    counts, edges = np.histogram(values, bins="fd" if bins is None else bins)
    np.testing.assert_array_equal(ours.edges, edges)
    np.testing.assert_array_equal(ours.counts, counts)
    assert ours.counts.dtype == np.int64
    assert ours.density is None
    density, _ = np.histogram(values, bins="fd" if bins is None else bins, density=True)
    np.testing.assert_array_equal(travine.amplitude_distribution(values, bins=bins,
                                                                 density=True).density, density)


def test_float32_values_are_binned_as_float64():
    values = noisy_tone(2000, seed=8).astype(np.float32)
    ours = travine.amplitude_distribution(values, bins=25)
    counts, edges = np.histogram(values.astype(np.float64), bins=25)
    np.testing.assert_array_equal(ours.counts, counts)
    np.testing.assert_array_equal(ours.edges, edges)


@pytest.mark.parametrize("values", [
    noisy_tone(10000, seed=9),
    np.random.default_rng(10).exponential(size=5000),
    np.random.default_rng(11).standard_t(5, size=5000) + 1e6,  # far from zero
])
def test_moments_are_scipys(values):
    ours = travine.amplitude_distribution(values)
    assert ours.count == values.size and ours.non_finite == 0
    assert ours.mean == pytest.approx(np.mean(values), rel=1e-12)
    assert ours.standard_deviation == pytest.approx(np.std(values), rel=1e-10)
    assert ours.skewness == pytest.approx(stats.skew(values), rel=1e-8, abs=1e-12)
    assert ours.kurtosis == pytest.approx(stats.kurtosis(values), rel=1e-8, abs=1e-12)


def test_non_finite_values_are_left_out():
    values = np.array([1.0, np.nan, 2.0, np.inf, 4.0, -np.inf])
    ours = travine.amplitude_distribution(values, bins=3)
    finite = values[np.isfinite(values)]
    counts, edges = np.histogram(finite, bins=3)
    np.testing.assert_array_equal(ours.counts, counts)
    np.testing.assert_array_equal(ours.edges, edges)
    assert ours.non_finite == 3 and ours.count == 3
    assert ours.mean == pytest.approx(7.0 / 3.0)
    assert math.isnan(travine.amplitude_distribution(np.full(3, 5.0)).skewness)
