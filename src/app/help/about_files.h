#pragma once
// Where the help and about windows find their data files, and the author's identity texts.
//
// Files in the application root (the folder of the executable) take precedence over those that
// ship in the resources' "about" folder, so a deployment can replace the biography and pictures
// without touching the installed resources.

#include <QString>
#include <QStringList>
#include <optional>

namespace kestrion {

struct AboutFolders {
  QString root;   // the application root
  QString about;  // resources/about
  // The folders of this installation.
  static AboutFolders installed();
};

// The first path that is an existing file.
std::optional<QString> _first_existing(const QStringList& paths);
// The biography, trimmed, or "Author information is not available.".
QString _author_text(const AboutFolders& folders = AboutFolders::installed());
std::optional<QString> _author_photo(const AboutFolders& folders = AboutFolders::installed());
std::optional<QString> _acknowledgments_image(
    const AboutFolders& folders = AboutFolders::installed());

// The deployment texts of the identity window, read from resources/about/author_identity.json
// (members "title", "name", "department", "institution", "abbreviation"). Missing members and a
// missing or unreadable file give empty texts.
struct AuthorIdentity {
  QString title;
  QString name;
  QString department;
  QString institution;
  QString abbreviation;
  static AuthorIdentity load(const QString& path);
  static AuthorIdentity installed();
};

}  // namespace kestrion
