// The demo header scans over arbitrary bytes: the full scan, the quick scan, the score
// look-ups over the tables found, and the disk reads of the same bytes as a file.
#include "FuzzFile.h"

#include "catalogue/Utils.h"

#include <QByteArrayView>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = fuzzPath("fuzz_demo", ".dm3");
    // Reports of failed reads go nowhere.
    static const bool quiet = (catalogue::setReporter([](const QString&) {}), true);
    (void)quiet;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    DemoHeader.clear();
    ScanDemoBytes(bytes, DemoHeader);
    if (!DemoHeader.Info.endsWith(QLatin1Char('\\')))
        __builtin_trap();
    for (int x : {0, 1, 2, 7, 63, -1}) {
        try {
            GetPlayerScore(x);
        } catch (const ConversionError&) {
            // A score word that is not a number: defined, the program shows the error.
        }
    }

    const QString quick = QuickInfoFromBytes(bytes.first(qMin<qsizetype>(bytes.size(), QuickReadBytes)));
    if (!quick.isEmpty() && (!quick.endsWith(QLatin1Char('\\')) || quick.size() > QuickReadBytes + 1))
        __builtin_trap();

    // The same bytes through the file reads: the quick read sees the same prefix.
    if (!writeFuzzFile(path, data, size))
        return 0;
    if (QuickInfoFromDemo(qint64(size), path) != quick)
        __builtin_trap();
    DemoHeaderRecord fromMemory = DemoHeader;
    DemoHeader.clear();
    GetFromDemo(path);
    if (size > 0 && (DemoHeader.Info != fromMemory.Info || DemoHeader.Players != fromMemory.Players
                     || DemoHeader.Scores != fromMemory.Scores))
        __builtin_trap();
    return 0;
}
