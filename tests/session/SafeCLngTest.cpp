/*
 * Checks that SafeCLng rounds numbers or numeric text to a Long, sending halves to the even
 * neighbour (12.5 to 12, 13.5 to 14), and gives 0 for blank, non-numeric, empty or out-of-range
 * input.
 */
#include <gtest/gtest.h>

#include "session/MStringSortRoutines.h"

using MStringSortRoutines::SafeCLng;

TEST(SafeCLngTest, ConvertsNumericTextAndGivesZeroOtherwise)
{
    EXPECT_EQ(SafeCLng(QStringLiteral("12.5")), 12);
    EXPECT_EQ(SafeCLng(QStringLiteral("13.5")), 14);
    EXPECT_EQ(SafeCLng(12.5), 12);
    EXPECT_EQ(SafeCLng(QStringLiteral(" 42 ")), 42);
    EXPECT_EQ(SafeCLng(QStringLiteral("abc")), 0);
    EXPECT_EQ(SafeCLng(QStringLiteral("")), 0);
    EXPECT_EQ(SafeCLng(QVariant()), 0);
    EXPECT_EQ(SafeCLng(QStringLiteral("12345678901")), 0);  // outside the Long range
    EXPECT_EQ(SafeCLng(QStringLiteral("-2147483648")), -2147483648L);
}
