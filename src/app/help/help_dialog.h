#pragma once
// The help and about documents: HTML files shown in a text browser that finds the program's icons
// by their bare file names.

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <optional>
#include <stdexcept>

namespace kestrion {

// Edge in pixels at which SVG images of the documents are drawn.
inline constexpr int _ICON_RENDER_SIZE = 64;

// A document that cannot be read; its window is not created.
class DocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The image file an image URL of a document stands for: the URL's local path, the icons folder
// joined with that path's file name, the URL text as a path, the icons folder joined with the
// text's last component; the first existing file.
std::optional<QString> _resolve_icon_path(const QUrl& url, const QString& icons_dir);
// The SVG drawn to fill a fully transparent square of `size` pixels.
QImage _svg_pixmap(const QString& path, int size);

class HelpBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  // `icons_dir` empty: the program's icons folder.
  explicit HelpBrowser(QWidget* parent = nullptr, const QString& icons_dir = {});

  QVariant loadResource(int type, const QUrl& name) override;

 private:
  QString icons_dir_;
};

// A non-modal top-level window showing one HTML file, with "{{VERSION}}" replaced by the package
// version. Throws DocumentError when the file cannot be read.
class HtmlDocumentDialog : public QDialog {
  Q_OBJECT

 public:
  HtmlDocumentDialog(QWidget* parent, const QString& title, const QString& html_path,
                     const QIcon& icon, const QString& icons_dir = {});

  HelpBrowser* browser() const { return browser_; }

 private:
  HelpBrowser* browser_ = nullptr;
};

class HelpDialog : public HtmlDocumentDialog {
  Q_OBJECT

 public:
  // Throws DocumentError when the help document cannot be read.
  explicit HelpDialog(QWidget* parent);
  // The dialog, or nullptr after writing the failure to the error output.
  static HelpDialog* create(QWidget* parent);
};

class AboutDialog : public HtmlDocumentDialog {
  Q_OBJECT

 public:
  // Throws DocumentError when the about document cannot be read.
  explicit AboutDialog(QWidget* parent);
  // The dialog, or nullptr after writing the failure to the error output.
  static AboutDialog* create(QWidget* parent);
};

}  // namespace kestrion
