// The Fast Finder on a started main window: the prefix search in the Demo List's display
// order, the switch to the folder that holds a demo, the colours, Enter, clearing and the
// bounded wait for a folder refill that never comes.
#include "FormFixture.h"

#include "folders/FolderTreeWidget.h"
#include "platform/NativeNames.h"
#include "support/RawNames.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

const QColor Black(0, 0, 0);
const QColor Grey(0x80, 0x80, 0x80);

class FastFinderTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        for (const char* name : {"q3dm17_final", "Q3DM1_test", "alpha", "zebra", "zulu"})
            writeDemo(QString::fromLatin1(name));
        writeTree("ROOT\r\nmaps\r\n");
        writeNode(QStringLiteral("ROOT"), {"q3dm17_final", "Q3DM1_test", "alpha"});
        writeNode(QStringLiteral("maps"), {"zebra", "zulu"});
        start();
        ASSERT_EQ(form->TreeView1->currentItem(), form->TreeView1->rootEntry());
        messages.clear(); // only what the searches show counts
        connect();
    }

    void connect()
    {
        QObject::connect(form.get(), &TForm1::propertiesRequested, form.get(),
                         [this](const DemoEntry& row) { propertiesOf << row.Caption; });
    }

    QColor textColor() const { return form->Edit971->palette().color(QPalette::Text); }
    QString currentFolder() const { return form->TreeView1->currentItem()->text(0); }

    QStringList propertiesOf;
};

TEST_F(FastFinderTest, TheFirstMatchInDisplayOrderIsSelectedWhateverTheLetterCase)
{
    // Sorted both ways, the two q3 demos swap places: the one shown higher is the one found.
    QStringList found;
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        form->ListView1->sortBy(0, order);
        form->Edit971->clear();
        QTest::keyClicks(form->Edit971, QStringLiteral("q3"));
        const QStringList rows = shown();
        const qsizetype final = rows.indexOf(QStringLiteral("q3dm17_final"));
        const qsizetype test = rows.indexOf(QStringLiteral("Q3DM1_test"));
        ASSERT_TRUE(final >= 0 && test >= 0);
        EXPECT_EQ(selected(), QStringList{rows.at(qMin(final, test))}) << int(order);
        EXPECT_EQ(textColor(), Black);
        found << selected();
    }
    EXPECT_NE(found.at(0), found.at(1));
    // Upper case typed finds a lower case name too.
    form->Edit971->setText(QStringLiteral("ALP"));
    EXPECT_EQ(selected(), QStringList{"alpha"});
}

TEST_F(FastFinderTest, ADemoOfAnotherFolderSwitchesToThatFolderAndIsSelectedThere)
{
    QTest::keyClicks(form->Edit971, QStringLiteral("zu"));
    EXPECT_EQ(currentFolder(), QStringLiteral("maps"));
    EXPECT_EQ(shown(), (QStringList{"zebra", "zulu"}));
    EXPECT_EQ(selected(), QStringList{"zulu"});
    EXPECT_EQ(textColor(), Black);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(FastFinderTest, ANameThatIsNotUtf8IsFoundAsItIsShown)
{
    const QByteArray file = QFile::encodeName(demos) + "/caf\xe9_duel.dm3";
    ASSERT_TRUE(testsupport::writeRaw(file, demowriter::typicalDemo("q3dm7", 0, {"X"}, 5000)));
    refresh(); // the new demo joins ROOT
    QTest::keyClicks(form->Edit971, QString::fromUtf8("CAFÉ_d"));
    EXPECT_EQ(textColor(), Black);
    ASSERT_EQ(selected().size(), 1);
    EXPECT_EQ(platform::displayName(selected().first()), QString::fromUtf8("café_duel"));
    EXPECT_TRUE(platform::holdsEscapedBytes(selected().first())) << "the caption keeps the byte";
    ::unlink(file.constData()); // the temporary directory leaves names that are not UTF-8 behind
}

TEST_F(FastFinderTest, NothingFoundTurnsGreyAndClearsTheSelection)
{
    form->ListView1->selectRows({0, 1});
    QTest::keyClicks(form->Edit971, QStringLiteral("xyz"));
    EXPECT_EQ(textColor(), Grey);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(currentFolder(), QStringLiteral("ROOT"));
}

TEST_F(FastFinderTest, BackspacingToEmptyClearsTheSelection)
{
    QTest::keyClicks(form->Edit971, QStringLiteral("alp"));
    ASSERT_EQ(selected(), QStringList{"alpha"});
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(form->Edit971, Qt::Key_Backspace);
        EXPECT_EQ(selected(), QStringList{"alpha"}) << form->Edit971->text().toStdString();
    }
    QTest::keyClick(form->Edit971, Qt::Key_Backspace);
    EXPECT_TRUE(form->Edit971->text().isEmpty());
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(textColor(), Grey);
}

TEST_F(FastFinderTest, WithTheFoldersHiddenTheWholeCatalogueIsSearchedInPlace)
{
    form->ToolButton1Click();
    ASSERT_FALSE(form->virtualFoldersShown());
    const QStringList all = shown();
    QTest::keyClicks(form->Edit971, QStringLiteral("zu"));
    EXPECT_EQ(selected(), QStringList{"zulu"});
    EXPECT_EQ(shown(), all);
    EXPECT_EQ(currentFolder(), QStringLiteral("ROOT"));
}

TEST_F(FastFinderTest, EnterOpensThePropertiesOfTheDemoFoundAndNothingAfterAFailedSearch)
{
    const struct {
        const char* typed;
        QStringList opened;
    } cases[] = {
        {"alp", {"alpha"}},
        {"zu", {"zulu"}}, // found in another folder
        {"alpx", {}},     // alpha was selected, the failed search unselects it
    };
    for (const auto& c : cases) {
        form->Edit971->clear();
        propertiesOf.clear();
        QTest::keyClicks(form->Edit971, QString::fromLatin1(c.typed));
        QTest::keyClick(form->Edit971, Qt::Key_Return);
        EXPECT_EQ(propertiesOf, c.opened) << c.typed;
        EXPECT_EQ(form->Edit971->text(), QString::fromLatin1(c.typed)) << "Enter is not typed into the box";
    }
}

TEST_F(FastFinderTest, LeavingTheBoxClearsItButAMenuOrAnotherWindowDoesNot)
{
    const struct {
        Qt::FocusReason reason;
        bool cleared;
    } cases[] = {
        {Qt::TabFocusReason, true},
        {Qt::MouseFocusReason, true},
        {Qt::PopupFocusReason, false},
        {Qt::ActiveWindowFocusReason, false},
    };
    for (const auto& c : cases) {
        form->Edit971->setText(QStringLiteral("alp"));
        ASSERT_EQ(selected(), QStringList{"alpha"});
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(form->Edit971, &out);
        EXPECT_EQ(form->Edit971->text().isEmpty(), c.cleared) << int(c.reason);
        EXPECT_EQ(selected().isEmpty(), c.cleared) << int(c.reason);
    }
}

TEST_F(FastFinderTest, TheWaitForARefillThatNeverComesEnds)
{
    // A long operation in progress: the folder selection only reports it and does not refill.
    BusyCount = 1;
    const QStringList before = shown();
    form->Edit971->setText(QStringLiteral("zu"));
    EXPECT_EQ(currentFolder(), QStringLiteral("maps"));
    EXPECT_EQ(messages, QStringList{"Debug: Critical Section Error."});
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(textColor(), Grey);
    // The folder is selected but does not show the demo: the next key waits again and ends.
    QTest::keyClick(form->Edit971, Qt::Key_L);
    EXPECT_EQ(textColor(), Grey);
}

TEST_F(FastFinderTest, AChangeDuringTheWaitIsSearchedAndTheWaitingSearchUsesTheNewText)
{
    QTimer::singleShot(50, form.get(), [this] { form->Edit971->setText(QStringLiteral("ze")); });
    form->Edit971->setText(QStringLiteral("zu"));
    EXPECT_EQ(form->Edit971->text(), QStringLiteral("ze"));
    EXPECT_EQ(currentFolder(), QStringLiteral("maps"));
    EXPECT_EQ(selected(), QStringList{"zebra"});
    EXPECT_EQ(textColor(), Black);
}

} // namespace
