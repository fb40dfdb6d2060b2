#include "widgets/helpers/wrapped_text.h"

#include <QStringList>

QString JoinWrappedLines(const QString& text)
{
    const QStringList lines = text.split('\n');
    QString joined;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (i == 0) {
            joined = line;
            continue;
        }
        bool blankBefore = lines[i - 1].trimmed().isEmpty();
        if (line.trimmed().isEmpty() || blankBefore) {
            joined += '\n' + line;
            continue;
        }
        // Within a paragraph: one blank between the two halves.
        while (joined.endsWith(' '))
            joined.chop(1);
        QString rest = line;
        while (rest.startsWith(' '))
            rest.remove(0, 1);
        joined += ' ' + rest;
    }
    return joined;
}
