/*
 * Checks that nested ScopedOs objects switch the platform flags and restore the previous values,
 * innermost first, as their scopes end.
 */
#include "core/osflags.h"

#include <gtest/gtest.h>

using namespace velmora::core;

TEST(OsFlags, ScopedOsSetsAndRestores) {
    ASSERT_FALSE(is_mac);
    ASSERT_FALSE(is_win);
    {
        ScopedOs mac(true, false);
        EXPECT_TRUE(is_mac);
        {
            ScopedOs win(false, true);
            EXPECT_FALSE(is_mac);
            EXPECT_TRUE(is_win);
        }
        EXPECT_TRUE(is_mac);
        EXPECT_FALSE(is_win);
    }
    EXPECT_FALSE(is_mac);
}
