/*
 * Builds a toolbar widget that holds a save button beside a format tumbler, wires the button's
 * click to the caller's callback, and returns both pointers so the caller can reach the tumbler
 * later.
 */
#include "app/plot/export/save_cluster.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>
#include <utility>

#include "app/icons/icons.h"
#include "app/plot/export/format_tumbler.h"

namespace kestrion {

SaveCluster make_save_cluster(QWidget* parent, std::function<void()> on_save) {
  auto* cluster = new QWidget(parent);
  cluster->setObjectName(QStringLiteral("plotSaveCluster"));
  // A plain QWidget paints a style-sheet background only when asked to.
  cluster->setAttribute(Qt::WA_StyledBackground, true);
  auto* layout = new QHBoxLayout(cluster);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(4);

  auto* button = new QToolButton(cluster);
  button->setObjectName(QStringLiteral("plotSaveButton"));
  button->setIcon(save_plot_icon());
  button->setIconSize(QSize(TOOLBAR_ICON_SIZE, TOOLBAR_ICON_SIZE));
  button->setToolTip(QStringLiteral("Save the plot as SVG, PNG, or JPG"));
  button->setCursor(Qt::PointingHandCursor);
  // The callback is moved into a connection that has `cluster` as its context, so it is dropped
  // with the cluster; an empty function makes the click do nothing.
  QObject::connect(button, &QToolButton::clicked, cluster, [on_save = std::move(on_save)] {
    if (on_save) on_save();
  });
  layout->addWidget(button);

  auto* tumbler = new FormatTumbler(cluster);
  layout->addWidget(tumbler);
  return {cluster, tumbler};
}

}  // namespace kestrion
