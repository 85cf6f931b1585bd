// Demo files handed to the running program ("reelcaster FILE..."): each is selected in the
// folder that holds it and its properties open; a demo outside the collection opens its
// properties read from the file.
#include "FormFixture.h"

#include "platform/BusyCount.h"
#include "properties/TPropForm.h"

#include <QElapsedTimer>

namespace {

class OpenFilesTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        for (const char* name : {"alpha", "beta", "zebra", "deep/zulu"})
            writeDemo(QString::fromLatin1(name));
        writeTree("ROOT\r\nmaps\r\n");
        writeNode(QStringLiteral("ROOT"), {"alpha", "beta"});
        writeNode(QStringLiteral("maps"), {"zebra", "deep\\zulu"});
        outside = tmp.filePath(QStringLiteral("elsewhere/stray.dm3"));
        QDir().mkpath(QFileInfo(outside).path());
        ASSERT_TRUE(demowriter::DemoWriter()
                        .raw(demowriter::typicalDemo("q3dm6", 0, {"Doom"}, 20000))
                        .writeTo(outside));
        // A link to a filed demo from outside the demos folder names the same demo.
        ASSERT_TRUE(QFile::link(demos + QStringLiteral("/zebra.dm3"), tmp.filePath(QStringLiteral("link.dm3"))));
        start();
    }
    QString currentFolder() const { return form->TreeView1->currentItem()->text(0); }
    QString outside;
};

TEST_F(OpenFilesTest, EachDemoIsSelectedInItsFolderAndItsPropertiesOpen)
{
    const struct {
        QString file;
        QString folder;     // the tree's selection afterwards
        QString selected;   // the Demo List's selection afterwards (empty: as before)
        QString properties; // the properties dialog's demo (empty: no dialog)
        QString message;
    } cases[] = {
        {demos + "/deep/zulu.dm3", "maps", "zulu", "zulu", ""},
        {demos + "/alpha.dm3", "ROOT", "alpha", "alpha", ""},
        {tmp.filePath("link.dm3"), "maps", "zebra", "zebra", ""},
        {outside, "maps", "zebra", "stray", ""}, // read from the file; the lists stay
        {tmp.filePath("missing.dm3"), "maps", "zebra", "stray", tmp.filePath("missing.dm3") + " is no demo file."},
        {nodeDir + "/vd", "maps", "zebra", "stray", nodeDir + "/vd is no demo file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        messages.clear();
        form->openDemoFiles({c.file});
        EXPECT_EQ(currentFolder(), c.folder);
        EXPECT_EQ(selected(), QStringList{c.selected});
        ASSERT_TRUE(form->PropForm);
        EXPECT_EQ(form->PropForm->DemoName, c.properties);
        EXPECT_TRUE(form->PropForm->isVisible());
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    // The outside demo's properties come from its file: its map, not a listed demo's.
    form->openDemoFiles({outside});
    EXPECT_EQ(form->PropForm->MapName, QStringLiteral("q3dm6"));
    EXPECT_EQ(form->ListView1->model()->rowCount(), 2) << "the Demo List still shows the folder";
}

// A file handed over while the program is busy (a properties fill, a pak's full read, a check
// of the catalogue) is not lost: it opens once the program is idle.
TEST_F(OpenFilesTest, AFileHandedOverWhileBusyOpensOnceIdle)
{
    ++BusyCount;
    form->openDemoFiles({demos + "/deep/zulu.dm3", demos + "/alpha.dm3"});
    EXPECT_FALSE(form->PropForm) << "the properties opened while the program was busy";
    --BusyCount;
    QElapsedTimer waited;
    waited.start();
    while ((!form->PropForm || form->PropForm->DemoName != QStringLiteral("alpha")) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(form->PropForm);
    EXPECT_EQ(form->PropForm->DemoName, QStringLiteral("alpha")) << "the last file handed over shows";
    EXPECT_EQ(currentFolder(), QStringLiteral("ROOT"));
    EXPECT_EQ(selected(), QStringList{QStringLiteral("alpha")});
}

} // namespace
