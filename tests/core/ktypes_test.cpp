#include <gtest/gtest.h>

#include "core/ktypes.h"
#include "render/kolvrender_libid.h"

// The shared records keep the layout the file formats and peers rely on.
TEST(SharedTypes, RecordsHaveTheirThirtyTwoBitLayout) {
    EXPECT_EQ(sizeof(tagRECT), 16u);
    EXPECT_EQ(sizeof(tagPOINT), 8u);
    EXPECT_LE(kolvrender_getlibid(), 1000);
}
