#include "catalogue/DemoFormats.h"

#include "playlist/GameInterface.h"

namespace demoformat {

int ProtocolOfName(QStringView fileName)
{
    const QLatin1StringView prefix(game::LaterDemoExtension);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || !fileName.mid(dot).startsWith(prefix, Qt::CaseInsensitive))
        return 0;
    const QStringView digits = fileName.mid(dot + prefix.size());
    if (digits.isEmpty() || digits.size() > 3)
        return 0;
    int number = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        number = number * 10 + (c.unicode() - '0');
    }
    for (int known : game::LaterDemoProtocols)
        if (known == number)
            return number;
    return 0;
}

QString DemoFileName(const QString& caption)
{
    return ProtocolOfName(caption) ? caption : caption + QLatin1String(game::DemoExtension);
}

} // namespace demoformat
