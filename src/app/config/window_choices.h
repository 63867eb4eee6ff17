#pragma once
// The spectral-window kinds offered by the configuration dialogs: (key, label) pairs in catalogue
// order, and the label shown for a configured key.

#include <QString>
#include <utility>
#include <vector>

namespace kestrion {

const std::vector<std::pair<QString, QString>>& dft_window_choices();
// The label of a known key; any other key shows the rectangular window's label.
QString dft_window_choice_label(const QString& key);

}  // namespace kestrion
