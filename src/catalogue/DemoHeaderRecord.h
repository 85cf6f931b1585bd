#pragma once
#include <QString>
#include <QStringList>

// The outputs of a full demo header read (GetFromDemo and its pak twin). The program keeps
// exactly one, `DemoHeader` (catalogue/Utils.h), for the whole run.
struct DemoHeaderRecord {
    QString Info;        // server information, then system information, then one backslash
    QString FileDate;    // modification date and time in the locale's short date + long time
    QString FileSize;    // "1.00 MB" or "1023 KB"
    QString MapTitle;    // value of the first map-title record
    QString MapMusic;    // value of the first music record
    QStringList Players; // one per player record, in file order: the name, then \key\value pairs
    QStringList Scores;  // one per score table, in file order: the text after "scores "
    qint64 DurationMs = -1; // exact playing time when the read measured it (later formats)

    // Empties all seven fields; the caller does this before each full read.
    void clear()
    {
        Info.clear();
        FileDate.clear();
        FileSize.clear();
        MapTitle.clear();
        MapMusic.clear();
        Players.clear();
        Scores.clear();
        DurationMs = -1;
    }
};
