// The help and about windows: documents, image look-up, identity text and the fall-backs for
// missing files.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include "app/help/acknowledgments_dialog.h"
#include "app/help/app_identity_dialog.h"
#include "app/help/author_dialog.h"
#include "app/help/help_dialog.h"
#include "app/resources/resource_paths.h"

namespace {

// Drives the help, about, author and acknowledgments windows without user input and inspects their
// widgets. Most tests fill temporary folders with small documents and pictures, pass these folders
// to a dialog or look-up function, and check the text, image or size that results. Document images
// go from the browser through _resolve_icon_path to a file, and SVG files are drawn to a fixed
// size. The other windows take an AboutFolders pair, where the application root is searched before
// the about folder. Dialogs read their files while being constructed, so the files must be written
// first.
void write_text(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

void write_image(const QString& path, int w, int h, const QColor& color) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  QVERIFY(image.save(path));
}

// The rectangle fills the whole view box, so every pixel of the drawn icon must be red, the corner
// as well as the centre.
const QByteArray SQUARE_SVG =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect x='0' y='0' width='10' "
    "height='10' fill='#ff0000'/></svg>";

}  // namespace

// Three slots depend on resources shipped with the program and not on temporary files:
// shippedDocumentsOpen, identityDialogRefreshesOnShow and shippedAboutFilesExist. They fail when
// those resources are not found, even if the code is unchanged.
class HelpDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void documentsShowTheVersionEverywhere() {
    QTemporaryDir tmp;
    // The mark appears twice because replacing only the first one would leave the second visible
    // to the reader.
    write_text(tmp.filePath("doc.html"),
               "<html><body><p>Version {{VERSION}}</p><p>again {{VERSION}}</p></body></html>");
    kestrion::HtmlDocumentDialog dialog(nullptr, "Doc", tmp.filePath("doc.html"), QIcon(),
                                        tmp.path());
    const QString text = dialog.browser()->toPlainText();
    QCOMPARE(text.count("1.00"), 2);
    QVERIFY(!text.contains("{{VERSION}}"));
    QCOMPARE(dialog.windowTitle(), QString("Doc"));
    QVERIFY(!dialog.isModal());
    QVERIFY(dialog.isWindow());
    QCOMPARE(dialog.size(), QSize(900, 680));
    QCOMPARE(dialog.minimumSize(), QSize(640, 420));
    QVERIFY(!dialog.browser()->openExternalLinks());
    // The trailing slash matters. When a relative name is resolved, the part after the last slash
    // of the base is dropped, so without it "open.svg" would be looked for beside the folder and
    // not in it.
    QCOMPARE(dialog.browser()->document()->baseUrl(), QUrl::fromLocalFile(tmp.path() + "/"));
  }

  // The constructor itself throws, so no half-built window is left to show or delete.
  void unreadableDocumentCreatesNoWindow() {
    QVERIFY_THROWS_EXCEPTION(
        kestrion::DocumentError,
        kestrion::HtmlDocumentDialog(nullptr, "Doc", "/no/such/doc.html", QIcon()));
  }

  void shippedDocumentsOpen() {
    // create returns a plain pointer that is checked for null before use. There is no parent to
    // delete the window here, so the unique_ptr has to own it.
    std::unique_ptr<kestrion::HelpDialog> help(kestrion::HelpDialog::create(nullptr));
    QVERIFY(help != nullptr);
    QCOMPARE(help->windowTitle(), QString("Kestrion Help"));
    QVERIFY(help->browser()->toPlainText().contains("Open"));
    std::unique_ptr<kestrion::AboutDialog> about(kestrion::AboutDialog::create(nullptr));
    QVERIFY(about != nullptr);
    QCOMPARE(about->windowTitle(), QString("Kestrion"));
    QVERIFY(about->browser()->toPlainText().contains("1.00"));
  }

  void iconsAreFoundByBareFileName() {
    QTemporaryDir icons;
    QTemporaryDir docs;
    write_text(icons.filePath("open.svg"), SQUARE_SVG);
    // A URL resolved against the document folder still finds the icon.
    const QUrl resolved = QUrl::fromLocalFile(docs.path() + "/").resolved(QUrl("open.svg"));
    QCOMPARE(kestrion::_resolve_icon_path(resolved, icons.path()),
             std::optional<QString>(icons.filePath("open.svg")));
    QCOMPARE(kestrion::_resolve_icon_path(QUrl("open.svg"), icons.path()),
             std::optional<QString>(icons.filePath("open.svg")));
    QCOMPARE(kestrion::_resolve_icon_path(QUrl("sub/dir/open.svg"), icons.path()),
             std::optional<QString>(icons.filePath("open.svg")));
    QCOMPARE(kestrion::_resolve_icon_path(QUrl("missing.svg"), icons.path()), std::nullopt);
    // A file beside the document wins over the icons folder.
    write_text(docs.filePath("open.svg"), SQUARE_SVG);
    QCOMPARE(kestrion::_resolve_icon_path(resolved, icons.path()),
             std::optional<QString>(docs.filePath("open.svg")));

    kestrion::HelpBrowser browser(nullptr, icons.path());
    const QVariant image = browser.loadResource(QTextDocument::ImageResource, QUrl("open.svg"));
    const QImage svg = image.value<QImage>();
    QCOMPARE(svg.size(), QSize(kestrion::_ICON_RENDER_SIZE, kestrion::_ICON_RENDER_SIZE));
    // The icon is 64 pixels wide and high, so (32, 32) is its centre. Together with the corner
    // this shows that the drawing fills the image.
    QCOMPARE(svg.pixelColor(32, 32), QColor("#ff0000"));
    QCOMPARE(svg.pixelColor(0, 0), QColor("#ff0000"));

    // Not found anywhere: the browser's own loading, which finds nothing.
    QVERIFY(browser.loadResource(QTextDocument::ImageResource, QUrl("missing.svg"))
                .value<QImage>()
                .isNull());

    // Pictures that are not SVG keep their own size: 5 x 3 comes back as 5 x 3 and is not scaled
    // to the icon size.
    write_image(icons.filePath("photo.png"), 5, 3, Qt::blue);
    const QImage png =
        browser.loadResource(QTextDocument::ImageResource, QUrl("photo.png")).value<QImage>();
    QCOMPARE(png.size(), QSize(5, 3));
  }

  // Runs the whole path from the HTML to the image. The docs folder holds no icon, so it can only
  // come from the icons folder, and the image is requested from the document to include its link
  // to the browser.
  void documentImagesComeFromTheIconsFolder() {
    QTemporaryDir icons;
    QTemporaryDir docs;
    write_text(icons.filePath("open.svg"), SQUARE_SVG);
    write_text(docs.filePath("doc.html"), "<p><img src=\"open.svg\"> Open</p>");
    kestrion::HtmlDocumentDialog dialog(nullptr, "Doc", docs.filePath("doc.html"), QIcon(),
                                        icons.path());
    const QImage image = dialog.browser()
                             ->document()
                             ->resource(QTextDocument::ImageResource, QUrl("open.svg"))
                             .value<QImage>();
    QCOMPARE(image.size(), QSize(64, 64));
  }

  void svgImagesAreDrawnOnTransparency() {
    QTemporaryDir tmp;
    write_text(tmp.filePath("dot.svg"),
               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect x='4' y='4' "
               "width='2' height='2' fill='#00ff00'/></svg>");
    // At 20 pixels for a view box of 10, one unit is two pixels, so the square from 4 to 6 covers
    // pixels 8 to 12. (10, 10) lies inside it, while (0, 0) is untouched and must be fully
    // transparent.
    const QImage image = kestrion::_svg_pixmap(tmp.filePath("dot.svg"), 20);
    QCOMPARE(image.size(), QSize(20, 20));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(10, 10), QColor("#00ff00"));
  }

  void identityText() {
    kestrion::AuthorIdentity identity{"Dr.", "A. Person", "Dept. of Signals", "Some University",
                                      "SU"};
    // Day, month, hour, minute and second are single digits, to show the padding with zeros. The
    // date is written day first: 7 March gives 07/03/2026.
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 4));
    const QStringList lines = kestrion::identity_text(identity, when).split('\n');
    // Splitting into exactly six parts also shows that the text does not end with a newline, which
    // would add an empty seventh part.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QString::fromUtf8("Kestrion \u2013 Time-domain, frequency-domain, and "
                                         "stochastic signal analysis."));
    QCOMPARE(lines[1], QString::fromUtf8("Version: 1.00 \u2013 2026"));
    QCOMPARE(lines[2], QString("Author: Dr. A. Person"));
    QCOMPARE(lines[3], QString("Dept. of Signals"));
    QCOMPARE(lines[4], QString::fromUtf8("Some University \u2013 SU"));
    QCOMPARE(lines[5], QString("Date: 07/03/2026  Time: 09:05:04"));
  }

  void identityDialogRefreshesOnShow() {
    kestrion::AppIdentityDialog dialog;
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.minimumWidth(), 460);
    const QStringList lines = dialog.text().split('\n');
    QCOMPARE(lines.size(), 6);
    // The shipped identity file names an author.
    QVERIFY(lines[2].size() > QString("Author: ").size());
    QVERIFY(lines[5].startsWith("Date: "));
    // The displayed time has whole seconds, so a wait of more than one second is needed to make
    // sure the text differs. It is read again just before show, which ties the change to showing
    // the dialog and not to the passing of time.
    QTest::qWait(1100);
    const QString before = dialog.text();
    dialog.show();
    QVERIFY(dialog.text() != before);
    dialog.hide();
  }

  // A missing file and broken JSON both give empty texts and no exception. Fields are judged one
  // by one: the number 3 is not turned into text and leaves title empty, while the valid name
  // beside it is kept.
  void identityFileFallsBackToEmptyTexts() {
    QTemporaryDir tmp;
    QCOMPARE(kestrion::AuthorIdentity::load(tmp.filePath("none.json")).name, QString());
    write_text(tmp.filePath("bad.json"), "{not json");
    QCOMPARE(kestrion::AuthorIdentity::load(tmp.filePath("bad.json")).title, QString());
    write_text(tmp.filePath("part.json"), R"({"name": "Ann", "title": 3})");
    const auto identity = kestrion::AuthorIdentity::load(tmp.filePath("part.json"));
    QCOMPARE(identity.name, QString("Ann"));
    QCOMPARE(identity.title, QString());
  }

  void authorFilesPreferTheApplicationRoot() {
    QTemporaryDir root;
    QTemporaryDir about;
    // The order is root first, then about. Both folders are empty at this point, which tests the
    // last fall-back: a fixed sentence for the text and no value for the two pictures.
    const kestrion::AboutFolders folders{root.path(), about.path()};
    QCOMPARE(kestrion::_author_text(folders), QString("Author information is not available."));
    QCOMPARE(kestrion::_author_photo(folders), std::nullopt);
    QCOMPARE(kestrion::_acknowledgments_image(folders), std::nullopt);

    // The blanks and line breaks around the text must be trimmed, and the accented letter checks
    // that the file is read as UTF-8.
    write_text(about.filePath("Author.txt"), QString::fromUtf8("  \n Bio \u00e9 \n\n").toUtf8());
    write_image(about.filePath("Orvel-KQTZB.jpg"), 300, 400, Qt::red);
    write_image(about.filePath("ack.jpg"), 10, 10, Qt::red);
    QCOMPARE(kestrion::_author_text(folders), QString::fromUtf8("Bio \u00e9"));
    QCOMPARE(kestrion::_author_photo(folders),
             std::optional<QString>(about.filePath("Orvel-KQTZB.jpg")));

    write_text(root.filePath("Author.txt"), "Root bio");
    // This name has a blank before the hyphen and the one in the about folder has none; both
    // spellings are accepted. The about files are still there, so the results show that the root
    // comes first.
    write_image(root.filePath("Orvel -KQTZB.jpg"), 200, 100, Qt::green);
    write_image(root.filePath("ack.jpg"), 10, 10, Qt::green);
    QCOMPARE(kestrion::_author_text(folders), QString("Root bio"));
    QCOMPARE(kestrion::_author_photo(folders),
             std::optional<QString>(root.filePath("Orvel -KQTZB.jpg")));
    QCOMPARE(kestrion::_acknowledgments_image(folders),
             std::optional<QString>(root.filePath("ack.jpg")));

    kestrion::AuthorDialog dialog(nullptr, folders);
    QCOMPARE(dialog.windowTitle(), QString("The author"));
    QCOMPARE(dialog.photo_label()->pixmap().height(), kestrion::_AUTHOR_PHOTO_HEIGHT);
    // The picture is 200 x 100, twice as wide as high. Scaled to the portrait height with its
    // proportions kept, it must be 720 wide and 360 high, so small pictures are enlarged too.
    QCOMPARE(dialog.photo_label()->pixmap().width(), 720);
    QCOMPARE(dialog.text_label()->text(), QString("Root bio"));
    QCOMPARE(dialog.size(), QSize(880, 460));
  }

  void authorDialogWithoutFiles() {
    QTemporaryDir empty;
    kestrion::AuthorDialog dialog(nullptr, {empty.path(), empty.path()});
    QVERIFY(dialog.photo_label()->pixmap().isNull());
    QCOMPARE(dialog.text_label()->text(), QString("Author information is not available."));
    // An unreadable picture leaves the portrait empty too.
    write_text(empty.filePath("Orvel-KQTZB.jpg"), "not a picture");
    // A new dialog is made because the first one had already looked for the picture before the
    // file existed. A file that is found but cannot be decoded is treated like a missing one.
    kestrion::AuthorDialog broken(nullptr, {empty.path(), empty.path()});
    QVERIFY(broken.photo_label()->pixmap().isNull());
  }

  // The window is the image plus 48 in width and 88 in height, within limits. 700 x 500 gives 748
  // x 588; 400 x 300 would give 448 and is raised to the minimum width of 480; 2000 x 1500 is cut
  // to 1100 x 900. Without an image a fixed 640 x 420 is used.
  void acknowledgmentsWindowSize_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("large") << 2000 << 1500 << QSize(1100, 900);
    QTest::newRow("small") << 400 << 300 << QSize(480, 388);
    QTest::newRow("medium") << 700 << 500 << QSize(748, 588);
    QTest::newRow("none") << 0 << 0 << QSize(640, 420);
  }

  void acknowledgmentsWindowSize() {
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QSize, expected);
    QTemporaryDir tmp;
    // A width of zero means that no file is written, which leads to the dialog's branch for a
    // missing image.
    if (w > 0) write_image(tmp.filePath("ack.jpg"), w, h, Qt::white);
    kestrion::AcknowledgmentsDialog dialog(nullptr, {tmp.path(), tmp.path()});
    QCOMPARE(dialog.size(), expected);
    QCOMPARE(dialog.windowTitle(), QString("Acknowledgments"));
    if (w > 0) {
      QCOMPARE(dialog.image_label()->pixmap().size(), QSize(w, h));
      // The label keeps the full image size even when the window is capped, so a 2000 x 1500 image
      // is larger than its window and is not shrunk to fit.
      QCOMPARE(dialog.image_label()->size(), QSize(w, h));  // shown at its own size
    } else {
      QCOMPARE(dialog.image_label()->text(), QString("Acknowledgments image is not available."));
    }
  }

  void shippedAboutFilesExist() {
    // The root does not exist, so each look-up has to fall through to the shipped about folder.
    // The last two checks also decode the pictures, since a damaged file would still be found by
    // name.
    const kestrion::AboutFolders folders{"/no/such/root", kestrion::resource_path("about")};
    QVERIFY(kestrion::_author_text(folders) != "Author information is not available.");
    QVERIFY(kestrion::_author_photo(folders).has_value());
    QVERIFY(kestrion::_acknowledgments_image(folders).has_value());
    QVERIFY(!QImage(*kestrion::_author_photo(folders)).isNull());
    QVERIFY(!QImage(*kestrion::_acknowledgments_image(folders)).isNull());
  }
};

QTEST_MAIN(HelpDialogsTest)
#include "help_dialogs_test.moc"
