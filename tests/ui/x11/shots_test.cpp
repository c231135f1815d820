// Writes the pictures of the window, splash and icons on the X display (see shots.h).
#include "../shots.h"

#include <gtest/gtest.h>

TEST(Shots, X11) {
    const QStringList files = velmora::uitest::make_shots(QStringLiteral("x11"));
    EXPECT_EQ(files.size(), 5 + 6 + 4);
    for (const QString &f : files)
        EXPECT_FALSE(QImage(f).isNull()) << qPrintable(f);
}
