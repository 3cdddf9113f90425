/*
 * Expects 3 from both pv_core_abi() and a C-linkage function.
 */
#include "pv_core.h"

#include <gtest/gtest.h>

extern "C" int pv_header_compiles_as_c(void);

TEST(Header, AbiVersionAndCCompile) {
    EXPECT_EQ(pv_core_abi(), 3);
    EXPECT_EQ(pv_header_compiles_as_c(), 3);
}
