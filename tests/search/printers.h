#pragma once
// Texts shown as text in test failures (gtest would otherwise list a QString as a container of
// code units).
#include <QString>
#include <gtest/gtest.h>

#include <ostream>

namespace testing::internal {
template <>
class UniversalPrinter<QString> {
public:
    static void Print(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
};
} // namespace testing::internal
