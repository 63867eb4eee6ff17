/*
 * Displays HTML documents in a text browser that looks for images in the icons folder too.
 * HtmlDocumentDialog reads the file, fills in the version and gives the HTML to HelpBrowser, whose
 * loadResource resolves the images and leaves the rest to QTextBrowser. An unreadable document
 * makes the constructor throw; the create() functions turn that into a message and a null pointer,
 * which their callers must check.
 */
#include "app/help/help_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QVBoxLayout>
#include <iostream>

#include "app/icons/icons.h"
#include "app/resources/resource_paths.h"
#include "app/version.h"

namespace kestrion {

std::optional<QString> _resolve_icon_path(const QUrl& url, const QString& icons_dir) {
  QStringList candidates;
  // Keeps the order of insertion, which matters because the first existing file wins.
  const auto add = [&](const QString& path) {
    if (!path.isEmpty() && !candidates.contains(path)) candidates.append(path);
  };
  const QDir icons(icons_dir);
  if (url.isLocalFile()) {
    const QString local = url.toLocalFile();
    add(local);
    // With the icons in /app/icons, a local /docs/open.svg is tried there first and then as
    // /app/icons/open.svg.
    add(icons.filePath(QFileInfo(local).fileName()));
  }
  const QString text = url.toString();
  if (!text.isEmpty()) {
    // A URL without the file scheme, such as a bare open.svg, starts here: its text is tried as a
    // path relative to the current directory, then its last component in the icons folder.
    add(text);
    add(icons.filePath(QFileInfo(text).fileName()));
  }
  for (const QString& path : candidates) {
    if (QFileInfo(path).isFile()) return path;
  }
  return std::nullopt;
}

QImage _svg_pixmap(const QString& path, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer(path);
  // A file that cannot be rendered leaves the square transparent, so the caller still gets an
  // image of the requested size.
  if (renderer.isValid()) {
    QPainter painter(&image);
    renderer.render(&painter);
  }
  return image;
}

HelpBrowser::HelpBrowser(QWidget* parent, const QString& icons_dir)
    : QTextBrowser(parent), icons_dir_(icons_dir.isEmpty() ? resource_path("icons") : icons_dir) {}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
  if (type == QTextDocument::ImageResource) {
    if (const auto path = _resolve_icon_path(name, icons_dir_)) {
      // SVG files are drawn here because reading them through QImage would depend on Qt's SVG
      // image plugin being installed.
      if (QFileInfo(*path).suffix().toLower() == "svg") {
        return _svg_pixmap(*path, _ICON_RENDER_SIZE);
      }
      const QImage image(*path);
      // An image that does not decode falls through to the base class, like one that was not
      // found.
      if (!image.isNull()) return image;
    }
  }
  return QTextBrowser::loadResource(type, name);
}

HtmlDocumentDialog::HtmlDocumentDialog(QWidget* parent, const QString& title,
                                       const QString& html_path, const QIcon& icon,
                                       const QString& icons_dir)
    : QDialog(parent) {
  // Reading comes before any child widget is made. When this throws, C++ destroys the QDialog
  // base, which also removes it from its parent.
  QFile file(html_path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw DocumentError("Cannot read " + html_path.toStdString() + ": " +
                        file.errorString().toStdString());
  }
  QString html = QString::fromUtf8(file.readAll());
  html.replace("{{VERSION}}", PACKAGE_VERSION);

  setWindowTitle(title);
  setWindowIcon(icon);
  setWindowFlag(Qt::Window, true);
  setModal(false);
  resize(900, 680);
  setMinimumSize(640, 420);

  const QString folder = QFileInfo(html_path).absolutePath();
  browser_ = new HelpBrowser(this, icons_dir);
  browser_->setOpenExternalLinks(false);
  browser_->setOpenLinks(true);
  browser_->setSearchPaths({icons_dir.isEmpty() ? resource_path("icons") : icons_dir, folder});
  // The trailing slash marks the folder as a directory. Against /app/help/ the name a.png resolves
  // to /app/help/a.png; without the slash it would become /app/a.png. It is set before setHtml so
  // that the content loads against it.
  browser_->document()->setBaseUrl(QUrl::fromLocalFile(folder + "/"));
  browser_->setHtml(html);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
}

HelpDialog::HelpDialog(QWidget* parent)
    : HtmlDocumentDialog(parent, "Kestrion Help", resource_path("help/kestrion_help.html"),
                         help_icon()) {}

// Only DocumentError becomes a null pointer; other exceptions pass through. The parent owns the
// dialog, and with a null parent the caller does.
HelpDialog* HelpDialog::create(QWidget* parent) {
  try {
    return new HelpDialog(parent);
  } catch (const DocumentError& e) {
    std::cerr << e.what() << '\n';
    return nullptr;
  }
}

AboutDialog::AboutDialog(QWidget* parent)
    : HtmlDocumentDialog(parent, "Kestrion", resource_path("help/kestrion_about.html"),
                         app_icon()) {}

AboutDialog* AboutDialog::create(QWidget* parent) {
  try {
    return new AboutDialog(parent);
  } catch (const DocumentError& e) {
    std::cerr << e.what() << '\n';
    return nullptr;
  }
}

}  // namespace kestrion
