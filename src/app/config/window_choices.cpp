#include "app/config/window_choices.h"

namespace kestrion {

// The same table as the numerics' window catalogue, which the time-frequency window uses.
const std::vector<std::pair<QString, QString>>& dft_window_choices() {
  static const std::vector<std::pair<QString, QString>> choices = {
      {"rectangular", "Rectangular"},
      {"blackman_exact", "Exact Blackman"},
      {"blackman", "Blackman"},
      {"nuttall", "Nuttall"},
      {"blackman_nuttall", QString::fromUtf8("Blackman\u2013Nuttall")},
      {"blackman_harris_4", QString::fromUtf8("4-term Blackman\u2013Harris")},
      {"blackman_harris_7", QString::fromUtf8("7-term Blackman\u2013Harris")},
      {"low_side_lobe", "Low side-lobe"},
      {"flat_top_iso", "ISO flat-top"},
      {"flat_top_e_iso", "Enhanced ISO (E-ISO) flat-top"},
      {"flat_top_p401", "HP P401 flat-top"},
      {"hft70", "HFT70 flat-top"},
      {"hft95", "HFT95 flat-top"},
      {"hft90d", "HFT90D flat-top"},
      {"hft116d", "HFT116D flat-top"},
      {"hft144d", "HFT144D flat-top"},
      {"hft196d", "HFT196D flat-top"},
      {"hft223d", "HFT223D flat-top"},
      {"hft248d", "HFT248D flat-top"},
      {"flat_top_duda", "Perfectly flat-top / equiripple"},
      {"ultraspherical_jh", "Ultraspherical (JH)"},
      {"ultraspherical", "Ultraspherical"},
  };
  return choices;
}

QString dft_window_choice_label(const QString& key) {
  for (const auto& [kind, label] : dft_window_choices()) {
    if (kind == key) return label;
  }
  return dft_window_choices().front().second;
}

}  // namespace kestrion
