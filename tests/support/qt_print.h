#pragma once
// Texts shown as text in test failures (GoogleTest would otherwise list a QString as a container
// of code units); found through the argument's namespace, so lists of texts print alike.
#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
