#pragma once
// The icons the configuration, help and about windows show. Each call reads its file from the
// icons folder again; nothing is cached.

#include <QIcon>

namespace kestrion {

QIcon app_icon();
QIcon help_icon();
QIcon system_configuration_icon();
QIcon app_parameters_icon();
QIcon app_color_configuration_icon();

}  // namespace kestrion
