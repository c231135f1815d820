#pragma once
// Texts shown as text in test failures (GoogleTest would otherwise list a QString as a container
// of code units, and a QRect as its bytes); found through the argument's namespace, so lists of
// them print alike.
#include <QRect>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QRect &r, std::ostream *os) {
    *os << "(" << r.left() << ", " << r.top() << ")-(" << r.right() << ", " << r.bottom() << ")";
}
