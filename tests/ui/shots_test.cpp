// Writes the pictures of the window, splash and icons under offscreen Qt (see shots.h).
#include "shots.h"

#include <gtest/gtest.h>

TEST(Shots, Offscreen) {
    const QStringList files = velmora::uitest::make_shots(QStringLiteral("offscreen"));
    EXPECT_EQ(files.size(), 5 + 6 + 4);
    for (const QString &f : files)
        EXPECT_FALSE(QImage(f).isNull()) << qPrintable(f);
}
