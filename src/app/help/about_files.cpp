/*
 * Turns the about folders into concrete files and texts. The biography and picture lookups build a
 * candidate list with the root first and hand it to _first_existing, so the order of that list is
 * what gives the root its precedence. The identity texts come from a single JSON file instead, and
 * failures to open or parse it end in empty strings.
 */
#include "app/help/about_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "app/config/app_config.h"
#include "app/resources/resource_paths.h"

namespace kestrion {

AboutFolders AboutFolders::installed() { return {application_directory(), resource_path("about")}; }

std::optional<QString> _first_existing(const QStringList& paths) {
  for (const QString& path : paths) {
    // A folder of the same name is passed over, since isFile() does not hold for it.
    if (!path.isEmpty() && QFileInfo(path).isFile()) return path;
  }
  return std::nullopt;
}

QString _author_text(const AboutFolders& folders) {
  const auto path = _first_existing(
      {QDir(folders.root).filePath("Author.txt"), QDir(folders.about).filePath("Author.txt")});
  if (path) {
    QFile file(*path);
    // The sentence below serves both a missing file and one that cannot be opened; an empty file
    // gives an empty text.
    if (file.open(QIODevice::ReadOnly)) return QString::fromUtf8(file.readAll()).trimmed();
  }
  return "Author information is not available.";
}

std::optional<QString> _author_photo(const AboutFolders& folders) {
  return _first_existing({QDir(folders.root).filePath("Orvel -KQTZB.jpg"),
                          QDir(folders.about).filePath("Orvel-KQTZB.jpg")});
}

std::optional<QString> _acknowledgments_image(const AboutFolders& folders) {
  return _first_existing(
      {QDir(folders.root).filePath("ack.jpg"), QDir(folders.about).filePath("ack.jpg")});
}

AuthorIdentity AuthorIdentity::load(const QString& path) {
  AuthorIdentity identity;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return identity;
  // With exceptions turned off, malformed text yields a discarded value. That is not an object, so
  // the next check covers it together with valid JSON of another shape, such as an array.
  const auto data = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
  if (!data.is_object()) return identity;
  const auto text = [&](const char* key) {
    const auto it = data.find(key);
    // The type check is needed because get<std::string>() throws on other types; a numeric "title"
    // becomes an empty text.
    return it != data.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
  };
  identity.title = text("title");
  identity.name = text("name");
  identity.department = text("department");
  identity.institution = text("institution");
  identity.abbreviation = text("abbreviation");
  return identity;
}

AuthorIdentity AuthorIdentity::installed() {
  return load(resource_path("about/author_identity.json"));
}

}  // namespace kestrion
