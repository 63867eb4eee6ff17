#pragma once
// The acknowledgements window: one image at its own size, scrollable.

#include <QDialog>

#include "app/help/about_files.h"

class QLabel;

namespace kestrion {

class AcknowledgmentsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AcknowledgmentsDialog(QWidget* parent = nullptr,
                                 const AboutFolders& folders = AboutFolders::installed());

  QLabel* image_label() const { return image_; }

 private:
  QLabel* image_ = nullptr;
};

}  // namespace kestrion
