#include "core/osflags.h"

#include <gtest/gtest.h>

using namespace velmora::core;

TEST(OsFlags, ScopedOsSetsAndRestores) {
    ASSERT_FALSE(IS_MAC);
    ASSERT_FALSE(IS_WIN);
    {
        ScopedOs mac(true, false);
        EXPECT_TRUE(IS_MAC);
        {
            ScopedOs win(false, true);
            EXPECT_FALSE(IS_MAC);
            EXPECT_TRUE(IS_WIN);
        }
        EXPECT_TRUE(IS_MAC);
        EXPECT_FALSE(IS_WIN);
    }
    EXPECT_FALSE(IS_MAC);
}
