#pragma once
// The author window: portrait and biography.

#include <QDialog>

#include "app/help/about_files.h"

class QLabel;

namespace kestrion {

// Height in pixels of the portrait.
inline constexpr int _AUTHOR_PHOTO_HEIGHT = 360;

class AuthorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AuthorDialog(QWidget* parent = nullptr,
                        const AboutFolders& folders = AboutFolders::installed());

  QLabel* photo_label() const { return photo_; }
  QLabel* text_label() const { return text_; }

 private:
  QLabel* photo_ = nullptr;
  QLabel* text_ = nullptr;
};

}  // namespace kestrion
