#pragma once
// A hand-painted tri-state check box for the signal selection list: the style's own indicator is
// too faint on the dark theme, so the box draws a bright outline, a filled body and its mark
// itself.

#include <QAbstractButton>
#include <QColor>

namespace kestrion {

inline const QColor _BOX_BORDER{0x9B, 0xE4, 0xFF};   // box outline
inline const QColor _BOX_EMPTY{0x07, 0x13, 0x20};    // fill when unchecked
inline const QColor _BOX_CHECKED{0x1A, 0xA3, 0xC4};  // fill when checked
inline const QColor _BOX_PARTIAL{0x5A, 0x7A, 0x94};  // fill when partially checked
inline const QColor _BOX_MARK{0xFF, 0xFF, 0xFF};     // tick and dash

class VisibleCheckBox : public QAbstractButton {
  Q_OBJECT

 public:
  explicit VisibleCheckBox(QWidget* parent = nullptr);

  // Partially checked while the partial flag is on; otherwise the button's checked state.
  Qt::CheckState checkState() const;
  // The partial flag follows Qt::PartiallyChecked and the checked state follows Qt::Checked.
  void setCheckState(Qt::CheckState state);
  // Clears the partial flag. Hides QAbstractButton::setChecked, which would leave the flag on.
  void setChecked(bool checked);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _partial = false;
};

}  // namespace kestrion
