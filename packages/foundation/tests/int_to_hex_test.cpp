/*
 * Checks that hex text has at least two upper-case digits and longer values stay whole.
 */
#include "foundation/int_to_hex.h"

#include <gtest/gtest.h>

TEST(IntToHex, PadsToTwoUpperCaseDigits) {
  EXPECT_EQ(foundation::intToHex(0), "0x00");
  EXPECT_EQ(foundation::intToHex(10), "0x0A");
  EXPECT_EQ(foundation::intToHex(255), "0xFF");
  EXPECT_EQ(foundation::intToHex(0x1234), "0x1234");
}
