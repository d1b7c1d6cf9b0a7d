#include "FixedFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace zqm;

namespace {

std::string Fixed(double value)
{
    char text[kFixedMaxChars];
    return std::string(text, FormatFixed(text, value));
}

std::string Printf(double value)
{
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

double FromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(FormatFixed, SpecialValuesAsPrintf)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {
        0.0, -0.0, 0.5, -0.5, 1.0, 1.5, 0.0078125, 0.0000005, 0.0000015, 0.0000025,
        -0.0000004, 999999.9999995, 1e7, -1e7, 2e7, 1e30, -1e30,
        static_cast<double>(std::numeric_limits<float>::max()),
        static_cast<double>(std::numeric_limits<float>::denorm_min()),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::denorm_min(),
        inf, -inf, nan, -nan, FromBits(0x7FF0000000000001ull), FromBits(0xFFF8000000000123ull),
    };
    for (double value : values)
        EXPECT_EQ(Fixed(value), Printf(value)) << "bits " << std::hex << Bits(value);
    // The spellings themselves, so that a change in both at once is seen too.
    EXPECT_EQ(Fixed(-0.0), "-0.000000");
    EXPECT_EQ(Fixed(inf), "inf");
    EXPECT_EQ(Fixed(-inf), "-inf");
    EXPECT_EQ(Fixed(nan), "nan");
    EXPECT_EQ(Fixed(-nan), "-nan");
    EXPECT_EQ(Fixed(2e7), "20000000.000000");
}

// Exact halves of the sixth decimal round to even, as printf does; values
// around half a millionth, and around the largest value the fast path takes
// (2^44), are where rounding and range switch.
TEST(FormatFixed, TiesAndBoundariesAsPrintf)
{
    std::vector<double> values;
    for (int k = 0; k <= 4096; ++k)
        for (double base : { 0.0, 1.0, 999999.0, 123456789.0 }) {
            values.push_back(base + k / 128.0);
            values.push_back(-(base + k / 128.0));
        }
    for (double edge : { 0.0000005, 0.0000015, 0.9999995, 1.0 / (1 << 21), 17592186044416.0,
                         17592186044415.5, 17592186044416.5, 8796093022208.0, 18446744073709.6,
                         35184372088832.0 })
        for (double value = edge, n = 0; n < 4; value = std::nextafter(value, 0.0), ++n)
            for (double near : { value, std::nextafter(edge, 1e300) })
                for (double sign : { 1.0, -1.0 })
                    values.push_back(sign * near);
    for (double value : values)
        ASSERT_EQ(Fixed(value), Printf(value)) << "bits " << std::hex << Bits(value);
    EXPECT_EQ(Fixed(1.0 / 128), "0.007812");
    EXPECT_EQ(Fixed(3.0 / 128), "0.023438");
}

// Values below 1000 are rounded in double unless their millionths lie near a
// half: values just around halves of a millionth, and around 1000, where the
// whole part gets its fourth digit and the fast range ends.
TEST(FormatFixed, NearHalvesAndTheFastRangeEndAsPrintf)
{
    std::vector<double> values;
    std::mt19937 random(99);
    std::uniform_int_distribution<int64_t> millionths(0, 999999999);
    for (int n = 0; n < 20000; ++n) {
        const double half = (static_cast<double>(millionths(random)) + 0.5) / 1e6;
        double value = half;
        for (int step = 0; step < 3; ++step)
            value = std::nextafter(value, 0.0);
        for (int step = 0; step < 7; ++step, value = std::nextafter(value, 1e9))
            values.push_back(n % 2 ? -value : value);
    }
    for (double edge : { 999.9999995, 999.999999, 1000.0, 999.0000005, 0.9999995, 9.9999995, 99.9999995 })
        for (double value = edge, n = 0; n < 6; value = std::nextafter(value, 0.0), ++n)
            for (double near : { value, std::nextafter(edge, 1e300), std::nextafter(std::nextafter(edge, 1e300), 1e300) })
                for (double sign : { 1.0, -1.0 })
                    values.push_back(sign * near);
    for (double value : values)
        ASSERT_EQ(Fixed(value), Printf(value)) << "bits " << std::hex << Bits(value);
    EXPECT_EQ(Fixed(999.9999995), Printf(999.9999995));
    EXPECT_EQ(Fixed(999.99999951), "1000.000000");
    EXPECT_EQ(Fixed(-999.99999951), "-1000.000000");
}

// Every whole part the fast range writes, with either sign: a plain
// fraction, a fraction whose millionths carry into the next whole part, and
// the whole number itself, so that each sign, digit count and carry is seen.
TEST(FormatFixed, EveryWholePartBelowTheFastRangeEndAsPrintf)
{
    for (int whole = 0; whole < 1000; ++whole)
        for (double fraction : { 0.0, 0.25, 0.5, 0.0000004, 0.9999996, 0.999999 })
            for (double sign : { 1.0, -1.0 }) {
                const double value = sign * (whole + fraction);
                ASSERT_EQ(Fixed(value), Printf(value)) << "bits " << std::hex << Bits(value);
            }
    EXPECT_EQ(Fixed(9.9999996), "10.000000");
    EXPECT_EQ(Fixed(-99.9999996), "-100.000000");
    EXPECT_EQ(Fixed(-0.0000004), "-0.000000");
    EXPECT_EQ(Fixed(999.9999996), "1000.000000");
}

// Every float the writer can meet, widened, and the height products it
// writes: random bit patterns cover all exponents, subnormals and NaNs.
TEST(FormatFixed, RandomFloatsAndHeightProductsAsPrintf)
{
    std::mt19937 random(20240611);
    const double unscale = static_cast<double>(0.6666667f);
    int mismatches = 0;
    for (int n = 0; n < 200000 && mismatches < 10; ++n) {
        const float value = FloatFromBits(static_cast<uint32_t>(random()));
        for (double widened : { static_cast<double>(value), value * unscale, -static_cast<double>(value) }) {
            if (Fixed(widened) != Printf(widened)) {
                ++mismatches;
                ADD_FAILURE() << Printf(widened) << " written as " << Fixed(widened);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Values of the sizes a model holds, where rounding the sixth decimal matters.
TEST(FormatFixed, RandomModelSizedValuesAsPrintf)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    std::uniform_real_distribution<double> small(-2.0, 2.0);
    const double unscale = static_cast<double>(0.6666667f);
    int mismatches = 0;
    for (int n = 0; n < 200000 && mismatches < 10; ++n) {
        const float value = coordinate(random);
        for (double widened : { static_cast<double>(value), value * unscale, small(random),
                                FromBits((static_cast<uint64_t>(random()) << 32) | random()) }) {
            if (Fixed(widened) != Printf(widened)) {
                ++mismatches;
                ADD_FAILURE() << Printf(widened) << " written as " << Fixed(widened);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

std::string Pair(double first, double second)
{
    char text[2 * kFixedMaxChars + 1];
    return std::string(text, FormatFixedPair(text, first, second));
}

std::string PrintfPair(double first, double second)
{
    char text[800];
    std::snprintf(text, sizeof text, "%f %f", first, second);
    return text;
}

// The two numbers go the common way together only when both can; each of
// these values, beside each other one in either place, tries one lane's
// way without the other's.
TEST(FormatFixedPair, EveryMixOfCommonAndUncommonValuesAsPrintf)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = { 0.0, -0.0, 0.25, -1.5, 0.0000005, 0.0000015, -0.0000004, 0.9999995,
                              0.9999996, 999.999999, 999.9999996, -999.9999996, 1000.0, -1000.0,
                              1e30, std::numeric_limits<double>::quiet_NaN(), -inf, 123.4567885,
                              static_cast<double>(std::numeric_limits<float>::denorm_min()) };
    for (double first : values)
        for (double second : values)
            EXPECT_EQ(Pair(first, second), PrintfPair(first, second))
                << "bits " << std::hex << Bits(first) << " " << Bits(second);
}

TEST(FormatFixedPair, RandomPairsAsPrintf)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<float> coordinate(-1100.0f, 1100.0f);
    const double unscale = static_cast<double>(0.6666667f);
    int mismatches = 0;
    for (int n = 0; n < 200000 && mismatches < 10; ++n) {
        const double first = n % 5 == 0 ? FloatFromBits(static_cast<uint32_t>(random())) : coordinate(random);
        const double second = coordinate(random) * unscale;
        if (Pair(first, second) != PrintfPair(first, second)) {
            ++mismatches;
            ADD_FAILURE() << PrintfPair(first, second) << " written as " << Pair(first, second);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FormatInteger, AsPrintf)
{
    const int values[] = { 0, 1, -1, 9, 10, 99, 100, 65535, 65536, 131072, INT_MAX, INT_MIN };
    for (int value : values) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%d", value);
        char text[kIntegerMaxChars];
        EXPECT_EQ(std::string(text, FormatInteger(text, value)), expected);
    }
    char text[kIntegerMaxChars];
    EXPECT_EQ(std::string(text, FormatInteger(text, INT64_MIN)), "-9223372036854775808");
}

// Where the digit count changes, where the table's three-digit groups
// split, and where the common case ends (10^6) and the general one begins.
TEST(FormatCorner, AsPrintfOfTheNumberThrice)
{
    const int64_t values[] = { 1, 9, 10, 99, 100, 999, 1000, 1001, 1010, 9999, 10000, 65536, 99999,
                               100000, 100001, 999999, 1000000, 1000001, 2147483647, 4294967296,
                               0, -1, -1000, INT64_MAX, INT64_MIN };
    for (int64_t value : values) {
        char expected[80];
        std::snprintf(expected, sizeof expected, "%lld/%lld/%lld", static_cast<long long>(value),
                      static_cast<long long>(value), static_cast<long long>(value));
        char text[kCornerMaxChars];
        EXPECT_EQ(std::string(text, FormatCorner(text, value)), expected);
    }
    char text[kCornerMaxChars];
    EXPECT_EQ(std::string(text, FormatCorner(text, 1000)), "1000/1000/1000");
}

} // namespace
