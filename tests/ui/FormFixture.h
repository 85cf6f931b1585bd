#pragma once
// A main window started on a real game folder in a temporary directory: a settings file,
// demo files, node files and the tree file written before the start. Message boxes answer
// through the window's hook and are collected.
#include "app/TForm1.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "folders/FolderTreeWidget.h"
#include "folders/NodeUtil.h"
#include "platform/BusyCount.h"
#include "support/DemoWriter.h"
#include "support/GameFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class FormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        game = tmp.filePath(QStringLiteral("game"));
        demos = game + QStringLiteral("/baseq3/demos");
        app = tmp.filePath(QStringLiteral("app"));
        nodeDir = app + QStringLiteral("/description/vdir");
        ASSERT_TRUE(testsupport::makeGameFolder(game));
        QDir().mkpath(app);
    }

    void TearDown() override
    {
        if (form)
            form->FormDestroy();
        form.reset();
        BusyCount = 0;
    }

    void writeDemo(const QString& name, const QByteArray& map = "q3dm1")
    {
        QDir().mkpath(QFileInfo(demos + QLatin1Char('/') + name).path());
        ASSERT_TRUE(demowriter::DemoWriter()
                        .raw(demowriter::typicalDemo(map, 0, {"Visor"}, 20000))
                        .writeTo(demos + QLatin1Char('/') + name + QStringLiteral(".dm3")));
    }
    void writeNode(const QString& folder, const QStringList& keys)
    {
        QDir().mkpath(nodeDir);
        WriteNodeFile(NodeFilePath(nodeDir, folder), keys);
    }
    void writeTree(const QByteArray& bytes)
    {
        QDir().mkpath(nodeDir);
        QFile f(nodeDir + QStringLiteral("/vd"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The start-up sequence; writeSettings false keeps the settings file the last exit wrote.
    void start(const QByteArray& extraSettings = {}, bool writeSettings = true)
    {
        if (writeSettings) {
            QFile ini(iniPath());
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Directories]\r\nq3a_dir=" + game.toUtf8() + "\r\ndemos_dir=" + demos.toUtf8() + "\r\n" +
                      extraSettings);
        }
        form = std::make_unique<TForm1>();
        form->messageBox = [this](const QString& text, QMessageBox::StandardButtons buttons) {
            messages << text;
            return buttons.testFlag(QMessageBox::Yes) ? answer : QMessageBox::Ok;
        };
        form->chooseDirectory = [this](const QString&, const QString& root) {
            browserRoots << root;
            return chosenDirectory;
        };
        form->chooseColor = [this](const QColor& initial) {
            colorDialogStart = initial;
            return chosenColor;
        };
        form->FormCreate(app);
        form->flushFolderSelection();
    }
    // Waits (a generous limit, no time asserted) until the catalogue's verification in the
    // background has been applied to the lists, as a user waits for the list.
    void settle()
    {
        QElapsedTimer waited;
        waited.start();
        while (form->catalogueVerifying() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(form->catalogueVerifying());
    }
    // F5, and the wait for its verification.
    void refresh()
    {
        form->RefreshList1Click();
        settle();
    }
    // Exit (the settings are written) and start again on the settings file it wrote.
    void restart()
    {
        form->FormDestroy();
        form.reset();
        start({}, false);
    }
    QString iniPath() const { return app + QStringLiteral("/Reelcaster.ini"); }
    QStringList node(const QString& folder) const { return ReadNodeFile(NodeFilePath(nodeDir, folder)); }
    QByteArray treeFile() const
    {
        QFile f(nodeDir + QStringLiteral("/vd"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QStringList shown() const
    {
        QStringList out;
        for (const DemoEntry& e : form->ListView1->model()->rows())
            out << e.Caption;
        return out;
    }
    QStringList selected() const
    {
        QStringList out;
        for (int r : form->ListView1->selectedRows())
            out << form->ListView1->model()->row(r).Caption;
        return out;
    }

    void selectDemos(const QStringList& captions)
    {
        QList<int> rows;
        for (const QString& c : captions) {
            const qsizetype at = shown().indexOf(c);
            ASSERT_GE(at, 0) << c.toStdString();
            rows << int(at);
        }
        form->ListView1->selectRows(rows);
    }
    void selectFolder(const QString& name)
    {
        QTreeWidgetItem* item = form->FindFolderNode(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        form->TreeView1->setCurrentItem(item);
        form->flushFolderSelection();
    }

    QTemporaryDir tmp;
    QString game, demos, app, nodeDir;
    std::unique_ptr<TForm1> form;
    // What the dialogs were shown and what they answer.
    QStringList messages;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QString chosenDirectory;
    QStringList browserRoots;
    QColor chosenColor;
    QColor colorDialogStart;
};
