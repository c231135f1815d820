#pragma once
// The shell's notices among log lines, as the DJ was shown them, oldest first.
#include <QString>
#include <QStringList>

namespace velmora::test {

inline QStringList notices_in(const QStringList &lines) {
    QStringList out;
    for (const QString &line : lines)
        if (const qsizetype at = line.indexOf(QStringLiteral("notify: ")); at >= 0)
            out << line.mid(at + 8);
    return out;
}

} // namespace velmora::test
