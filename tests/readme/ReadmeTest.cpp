// The read-me ships beside the built program and "&?", "&Read me" asks the desktop to open
// exactly that file.
#include "ui/FormFixture.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// Takes the URLs the desktop would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to be a slot: QDesktopServices calls the handler by its name, through the meta-object.
    void open(const QUrl& url) { urls << url; }
};

class ReadmeTest : public FormFixture {};

TEST_F(ReadmeTest, ShipsBesideTheProgramAsCrLfText)
{
    // Opened without QIODevice::Text, which would turn CR LF into LF and defeat the counts below.
    QFile readme(QStringLiteral(REELCASTER_PROGRAM_DIR "/Reelcaster 1.2.txt"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly)) << "no read-me beside the built program";
    const QByteArray text = readme.readAll();
    EXPECT_TRUE(text.startsWith("Reelcaster 1.2\r\n"));
    EXPECT_GT(text.count("\r\n"), 20);
    // Each CR LF holds one LF and one CR, so equal counts leave no lone ones: "a\r\nb\n" has two
    // LFs but one pair.
    EXPECT_EQ(text.count('\n'), text.count("\r\n")) << "a line ends in a lone LF";
    EXPECT_EQ(text.count('\r'), text.count("\r\n")) << "a line ends in a lone CR";
}

TEST_F(ReadmeTest, TheMenuItemOpensTheReadmeBesideTheProgram)
{
    start();
    // A disabled action ignores trigger(), and no URL would arrive.
    ASSERT_TRUE(form->Readme1->isEnabled());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    form->Readme1->trigger();
    // The handler is registered for the whole process, so it is taken off before catcher goes out
    // of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(app + QStringLiteral("/Reelcaster 1.2.txt"))});
}

TEST_F(ReadmeTest, AnInstalledProgramOpensTheReadmeInItsDocumentationFolder)
{
    // PREFIX/bin/reelcaster and PREFIX/share/doc/reelcaster, as the package lays them out.
    app = tmp.filePath(QStringLiteral("usr/bin"));
    // The folder is changed before start(), and no read-me is put in it, only in the documentation
    // folder.
    QDir().mkpath(app);
    const QString doc = tmp.filePath(QStringLiteral("usr/share/doc/reelcaster"));
    QDir().mkpath(doc);
    QFile readme(doc + QStringLiteral("/Reelcaster 1.2.txt"));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.close();
    start();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    form->Readme1->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Comparing the whole list also fails when the file is opened twice or not at all.
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(readme.fileName())});
}

} // namespace

#include "ReadmeTest.moc"
