/*
 * Tests for a runtime library of number, text, formatting, date-serial and array functions taken
 * from namespace vb. Each test compares the results against expected values, mostly as tables
 * walked in a loop that echo the input when a case fails. Failures surface as AppError exceptions,
 * and errorOf turns each one into its number so it can be compared like any other value. The
 * fixture pins the default locale to US English, and some tests switch to German partway through
 * to show which functions follow the locale (CDbl, CStr, Format, IsNumeric) and which never do
 * (Val, Str).
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include "runtime/Runtime.h"

using namespace vb;

namespace {

// The error number that `f` raises; 0 when it raises none.
template <class F>
long errorOf(F f)
{
    // Only AppError is caught; any other exception escapes and fails the test, and a call that
    // returns normally yields 0.
    try {
        f();
    } catch (const AppError& e) {
        return e.Number;
    }
    return 0;
}

QString qs(const char* s) { return QString::fromUtf8(s); }

// Separators and named date forms follow the default locale: pin it.
class Runtime : public ::testing::Test {
protected:
    // Pinning US English makes "," the group mark and "." the decimal mark; TearDown restores the
    // system locale so a test that switched to German cannot leak into the next one.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// Both times share the date, minutes and seconds and differ by twelve hours, so hour codes show 09
// against 21 and AM against PM.
const QDateTime kMorning(QDate(2026, 12, 13), QTime(9, 5, 7));
const QDateTime kEvening(QDate(2026, 12, 13), QTime(21, 5, 7));

}  // namespace

// Val skips blanks, tabs and newlines inside the number (" 1 2 3abc" gives 123) and stops at the
// first other character ("1,000" gives 1, "1.2.3" gives 1.2); hex with up to four digits reads as
// a signed 16-bit value (&HFFFF gives -1), longer hex as 32-bit (&H10000 gives 65536); D also
// marks an exponent, a bare exponent mark is ignored and underflow gives 0.
TEST_F(Runtime, ValReadsTheNumericPrefix)
{
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {" 1 2 3abc", 123},  {"&HFF", 255},     {"&hff", 255},    {"&HFFFF", -1},   {"&H10000", 65536},
        {"&HFFFFFFFF", -1},  {"&O17", 15},      {"&H", 0},        {"1e3", 1000},    {"1D2", 100},
        {"1e", 1},           {"1e+", 1},        {".5", .5},       {"5.", 5},        {".", 0},
        {"abc", 0},          {"", 0},           {"  -12.5xyz", -12.5}, {"1,000", 1}, {"\t1\n2", 12},
        {"+5", 5},           {"--5", 0},        {"- 5", -5},      {"1.2.3", 1.2},   {"0201", 201},
        {"2.5E-1x", .25},    {"1e-400", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(qs(c.text)), c.expected) << c.text;
    // A result past the double range, or hex needing more than 32 bits, raises ErrOverflow instead
    // of returning a value.
    EXPECT_EQ(errorOf([] { Val(qs("1e400")); }), ErrOverflow);
    EXPECT_EQ(errorOf([] { Val(qs("&H100000000")); }), ErrOverflow);
}

// Unlike Val, IsNumeric needs the whole trimmed text to be a number, so "12abc", "1 2" and "1e"
// fail, and text whose value would overflow counts as not numeric.
TEST_F(Runtime, IsNumericFollowsTheRuntimeRule)
{
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"12", true},   {" 12 ", true},  {"-1.5e3", true}, {"+.5", true}, {"5.", true},  {"1D2", true},
        {"&HFF", true}, {"&o7", true},   {"&HZ", false},   {"", false},   {"  ", false}, {"abc", false},
        {"1e", false},  {"1 2", false},  {"+", false},     {".", false},  {"12abc", false}, {"1e400", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNumeric(QVariant(qs(c.text))), c.expected) << c.text;
    // An empty variant and a boolean count as numeric; a date and a list do not.
    EXPECT_TRUE(IsNumeric(QVariant()));
    EXPECT_TRUE(IsNumeric(QVariant(true)));
    EXPECT_TRUE(IsNumeric(7L));
    EXPECT_FALSE(IsNumeric(QVariant(QDate(2024, 1, 1))));
    EXPECT_FALSE(IsNumeric(QVariant(QStringList{qs("1")})));
}

TEST_F(Runtime, IsNumericTakesTheLocaleDecimalMarkBesideThePoint)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(IsNumeric(QVariant(qs("1,5"))));
    EXPECT_TRUE(IsNumeric(QVariant(qs("1.5"))));
    EXPECT_DOUBLE_EQ(CDbl(QVariant(qs("1,5"))), 1.5);
    // Val stops at the German comma and gives 1, while CDbl and IsNumeric take the comma as the
    // decimal mark.
    EXPECT_DOUBLE_EQ(Val(qs("1,5")), 1);  // Val never follows the locale
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and 0.5 gives 0, so
// -32768.5 rounds to -32768 and stays inside the 16-bit range.
TEST_F(Runtime, WholeNumberConversionsRoundHalvesToEven)
{
    const struct {
        double value;
        int expected;
    } cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {1.5, 2}, {0.5, 0}, {-0.5, 0}, {2.4999, 2}, {-3.5, -4},
        {32767.4, 32767}, {-32768.5, -32768},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CInt(c.value), c.expected) << c.value;
        EXPECT_EQ(CLng(c.value), c.expected) << c.value;
    }
    // 2147483646.5 rounds to the even 2147483646; the lower bound is spelled -2147483647 - 1 so
    // the expression stays an int.
    EXPECT_EQ(CLng(2147483646.5), 2147483646);
    EXPECT_EQ(CLng(-2147483648.5), -2147483647 - 1);
    EXPECT_EQ(CLng(40000.0), 40000);
}

// Text converts by the same hex rule as Val, True gives -1 and an empty variant gives 0; a date
// becomes its serial, so noon on 2023-03-15 is day 45000 plus .5.
TEST_F(Runtime, WholeNumberConversionsTakeValues)
{
    EXPECT_EQ(CInt(QVariant(qs("2.5"))), 2);
    EXPECT_EQ(CInt(QVariant(qs(" 12 "))), 12);
    EXPECT_EQ(CInt(QVariant(qs("01"))), 1);
    EXPECT_EQ(CInt(QVariant(qs("&HFFFF"))), -1);
    EXPECT_EQ(CInt(QVariant(true)), -1);
    EXPECT_EQ(CInt(QVariant()), 0);
    EXPECT_EQ(CLng(QVariant(qlonglong(123456))), 123456);
    EXPECT_EQ(CLng(qs("-7.5")), -8);
    EXPECT_DOUBLE_EQ(CDbl(QVariant(qs("1e3"))), 1000);
    EXPECT_DOUBLE_EQ(CDbl(QVariant(QDateTime(QDate(2023, 3, 15), QTime(12, 0)))), 45000.5);
}

// 32767.5 rounds to the even 32768 and -32768.6 to -32769, both outside the 16-bit range; empty or
// partly numeric text is a type mismatch, although an empty variant converts to 0.
TEST_F(Runtime, WholeNumberConversionErrors)
{
    const struct {
        QVariant value;
        long error;
    } cInt[] = {
        {32767.5, ErrOverflow},        {-32768.6, ErrOverflow},         {40000, ErrOverflow},
        {qs("1e10"), ErrOverflow},     {qs("abc"), ErrTypeMismatch},    {qs(""), ErrTypeMismatch},
        {qs("12abc"), ErrTypeMismatch}, {QStringList{qs("1")}, ErrTypeMismatch},
        {QVariant::fromValue(nullptr), 94},
    };
    for (const auto& c : cInt)
        EXPECT_EQ(errorOf([&] { CInt(c.value); }), c.error) << c.value.toString().toStdString();
    EXPECT_EQ(errorOf([] { CLng(2147483647.5); }), ErrOverflow);
    EXPECT_EQ(errorOf([] { CLng(-2147483649.0); }), ErrOverflow);
    EXPECT_EQ(errorOf([] { CLng(qs("x")); }), ErrTypeMismatch);
    EXPECT_EQ(errorOf([] { CDbl(QVariant(qs("1e400"))); }), ErrOverflow);
    // An AppError built from the number alone carries its matching message text.
    EXPECT_EQ(AppError(ErrTypeMismatch).Description, qs("Type mismatch"));
}

// Str leaves a blank where a positive sign would go and drops the zero before the point; CStr does
// neither; both switch to E notation from 1e15 and below .0001, and keep 15 significant digits, so
// 0.1 + 0.2 prints as .3.
TEST_F(Runtime, StrAndCStrWriteTheGeneralNumberForm)
{
    const struct {
        double value;
        const char* str;
        const char* cstr;
    } cases[] = {
        {5, " 5", "5"},
        {-5, "-5", "-5"},
        {0, " 0", "0"},
        {0.5, " .5", "0.5"},
        {-0.5, "-.5", "-0.5"},
        {1.25, " 1.25", "1.25"},
        {0.1 + 0.2, " .3", "0.3"},
        {123456789012345, " 123456789012345", "123456789012345"},
        {1e15, " 1E+15", "1E+15"},
        {-1.5e20, "-1.5E+20", "-1.5E+20"},
        {0.0001, " .0001", "0.0001"},
        {0.00001, " 1E-05", "1E-05"},
        {2.0 / 3.0, " .666666666666667", "0.666666666666667"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(c.value), qs(c.str)) << c.value;
        EXPECT_EQ(CStr(c.value), qs(c.cstr)) << c.value;
    }
    EXPECT_EQ(Str(QVariant(qs("7"))), qs(" 7"));
    EXPECT_EQ(CStr(QVariant(true)), qs("True"));
    EXPECT_EQ(CStr(QVariant(qs("x "))), qs("x "));
    EXPECT_EQ(CStr(QVariant()), QString());
    // A float 0.1f comes out as 0.1, not as the longer digits its widening to double would give.
    EXPECT_EQ(CStr(QVariant(0.1f)), qs("0.1"));
    EXPECT_EQ(CStr(QVariant(qlonglong(4294967296LL))), qs("4294967296"));

    // Under German, CStr writes the decimal comma while Str keeps the point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(CStr(1.5), qs("1,5"));
    EXPECT_EQ(Str(1.5), qs(" 1.5"));
}

// Only the blank character is removed; tabs and newlines at the ends stay.
TEST_F(Runtime, TrimsRemoveOnlyBlanks)
{
    EXPECT_EQ(Trim(qs("  a b\t ")), qs("a b\t"));
    EXPECT_EQ(LTrim(qs(" \ta ")), qs("\ta "));
    EXPECT_EQ(RTrim(qs(" a \n ")), qs(" a \n"));
    EXPECT_EQ(Trim(qs("   ")), QString());
}

// Positions count from 1; lengths past the end are clipped, and a Mid start beyond the text gives
// empty text, not an error.
TEST_F(Runtime, TextFunctionsCountFromOneAndCheckTheirArguments)
{
    EXPECT_EQ(Left(qs("abc"), 2), qs("ab"));
    EXPECT_EQ(Left(qs("abc"), 5), qs("abc"));
    EXPECT_EQ(Right(qs("abc"), 2), qs("bc"));
    EXPECT_EQ(Right(qs("abc"), 0), QString());
    EXPECT_EQ(Mid(qs("abcdef"), 3), qs("cdef"));
    EXPECT_EQ(Mid(qs("abcdef"), 3, 2), qs("cd"));
    EXPECT_EQ(Mid(qs("abcdef"), 5, 10), qs("ef"));
    EXPECT_EQ(Mid(qs("abc"), 4), QString());
    EXPECT_EQ(Mid(qs("abc"), 9, 1), QString());
    EXPECT_EQ(Len(qs("abc")), 3);

    // Each call has an argument out of range: a negative length, a start of 0, a character code
    // outside 0 to 255, an empty text where a character is needed, or a Replace start of 0.
    const std::function<void()> invalid[] = {
        [] { Left(qs("a"), -1); },      [] { Right(qs("a"), -1); },    [] { Mid(qs("abc"), 0); },
        [] { Mid(qs("abc"), 0, 1); },   [] { Mid(qs("abc"), 1, -1); }, [] { InStr(0, qs("a"), qs("a")); },
        [] { Space(-1); },              [] { String(-1, qs("x")); },   [] { String(2, QString()); },
        [] { Asc(QString()); },         [] { Chr(256); },              [] { Chr(-1); },
        [] { Replace(qs("a"), qs("a"), qs("b"), 0); },
    };
    for (size_t k = 0; k < std::size(invalid); ++k)
        EXPECT_EQ(errorOf(invalid[k]), ErrInvalidCall) << "case " << k;
}

TEST_F(Runtime, InStrReplaceAndCharacters)
{
    // The start position comes first when given; the default comparison is case-sensitive and
    // vbTextCompare ignores case; an empty search text is found at the start, and a start past the
    // end finds nothing.
    EXPECT_EQ(InStr(qs("abcabc"), qs("c")), 3);
    EXPECT_EQ(InStr(4, qs("abcabc"), qs("c")), 6);
    EXPECT_EQ(InStr(qs("abc"), qs("z")), 0);
    EXPECT_EQ(InStr(1, qs("ABC"), qs("b")), 0);
    EXPECT_EQ(InStr(1, qs("ABC"), qs("b"), vbTextCompare), 2);
    EXPECT_EQ(InStr(qs("abc"), QString()), 1);
    EXPECT_EQ(InStr(5, qs("abc"), qs("c")), 0);
    EXPECT_EQ(InStr(qs(""), qs("a")), 0);

    EXPECT_EQ(Replace(qs("a-b-c"), qs("-"), qs("+")), qs("a+b+c"));
    // A start of 3 drops what lies before position 3, so "a-b-c" becomes "b-c" and then "bc"; a
    // count of 1 replaces only the first match; inserted text is not searched again, so "aaa"
    // doubles to six letters.
    EXPECT_EQ(Replace(qs("a-b-c"), qs("-"), QString(), 3), qs("bc"));
    EXPECT_EQ(Replace(qs("a-b-c"), qs("-"), qs("+"), 1, 1), qs("a+b-c"));
    EXPECT_EQ(Replace(qs("aXbx"), qs("x"), qs("."), 1, -1, vbTextCompare), qs("a.b."));
    EXPECT_EQ(Replace(qs("aaa"), qs("a"), qs("aa")), qs("aaaaaa"));

    EXPECT_EQ(UCase(qs("aBc")), qs("ABC"));
    EXPECT_EQ(LCase(qs("aBc")), qs("abc"));
    EXPECT_EQ(Space(3), qs("   "));
    // String repeats the first character of its text, or the character whose code is given, as 65
    // gives "AA".
    EXPECT_EQ(String(3, qs("xy")), qs("xxx"));
    EXPECT_EQ(String(2, 65), qs("AA"));
    EXPECT_EQ(Asc(qs("A")), 65);
    EXPECT_EQ(Asc(QString(QChar(0xE9))), 0xE9);
    EXPECT_EQ(Chr(13), qs("\r"));
    EXPECT_EQ(Chr(233), QString(QChar(0xE9)));
}

TEST_F(Runtime, FormatNumberPatterns)
{
    const struct {
        QVariant value;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {5, "0000", "0005"},
        {12345, "0000", "12345"},
        {-5, "0000", "-0005"},
        {qs("201"), "0000", "0201"},
        {qs(" 0201 "), "0000", "0201"},
        {qs("abc"), "0000", "abc"},
        {qs(""), "0000", ""},
        {QVariant(), "0000", ""},
        {7, "00000", "00007"},
        {5, "00", "05"},
        {2.5, "0", "3"},
        {3.5, "0", "4"},
        {-2.5, "0", "-3"},
        {96.127, "00.00", "96.13"},
        {5.5, "00.00", "05.50"},
        {45296.127, "00.00", "45296.13"},
        {42, "000000", "000042"},
        {1.005, "00000.00", "00001.01"},
        {1234.56789, "0000000.0000", "0001234.5679"},
        {0.00005, "0000000.0000", "0000000.0001"},
        {0.12345, "00000.0000", "00000.1235"},
        {99999.99999, "00000.0000", "100000.0000"},
        {12.5, "000000.0000", "000012.5000"},
        {1.5, "#000000.0000", "000001.5000"},
        {12345678.9, "#000000.0000", "12345678.9000"},
        {0.25, "#000.0000", "000.2500"},
        {1234.5, "#000.0000", "1234.5000"},
        {0, "###,###,###", ""},
        {999, "###,###,###", "999"},
        {1000, "###,###,###", "1,000"},
        {1234.5, "###,###,###", "1,235"},
        {qulonglong(4294967296ULL), "###,###,###", "4,294,967,296"},
        {100, "##.##", "100."},
        {0.5, "##.##", ".5"},
        {3.14159, "##.##", "3.14"},
        {2.999, "##.##", "3."},
        {0, "##.##", "."},
        {1234.5, "Standard", "1,234.50"},
        {0.5, "Fixed", "0.50"},
        {0.5, "General Number", "0.5"},
        {-5, "0;(0)", "(5)"},
        {0, "0;(0);\"zero\"", "zero"},
        {7, "\"#\"0", "#7"},
        {true, "0", "-1"},
        {2.5, "", "2.5"},
        {qs("0005"), "", "0005"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, qs(c.pattern)), qs(c.expected))
            << c.value.toString().toStdString() << " with " << c.pattern;
    // The same cases as direct double and long arguments rather than variants.
    EXPECT_EQ(Format(2.5, qs("0")), qs("3"));
    EXPECT_EQ(Format(7L, qs("00")), qs("07"));
}

// Plain digit patterns take a shorter way; an empty quoted literal sends the
// same pattern the general way, which must give the same text.
TEST_F(Runtime, FormatPlainDigitPatternsAgreeWithTheGeneralWay)
{
    const char* patterns[] = {"#000.0000", "#000000.0000", "0000000.0000", "00000.0000", "0",  "00",
                              "#",         "#.00",         "0.",           "##0.0",      "000"};
    const double values[] = {0.0,         -0.0,           0.5,      1.5,       2.5,         -2.5,   0.00005,
                             0.000049999, 1.23456,        -1.23456, 999.99995, 1234567.891, -0.001, 86399.9999,
                             1e15,        123456789012.5, 4.35,     0.125};
    // The empty quoted literal "\"\"" adds no text to the output but sends the pattern the general
    // way; the values sit at rounding edges such as 0.00005 against 0.000049999, 999.99995 and
    // negative zero.
    for (const char* p : patterns)
        for (const double v : values)
            EXPECT_EQ(Format(v, qs(p)), Format(v, qs(p) + QStringLiteral("\"\""))) << v << " with " << p;
    // The shorter way must also place the locale's decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Format(5.5, qs("#000.0000")), qs("005,5000"));
}

TEST_F(Runtime, FormatSeparatorsFollowTheLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Under German the group mark becomes "." and the decimal mark becomes ",".
    EXPECT_EQ(Format(1234567, qs("###,###,###")), qs("1.234.567"));
    EXPECT_EQ(Format(1.5, qs("##.##")), qs("1,5"));
    EXPECT_EQ(Format(5.5, qs("00.00")), qs("05,50"));
}

// Next to an hour or a second, mm and MM mean minutes, and elsewhere month; nn always means
// minutes and upper-case codes are accepted; AM/PM keeps the pattern's case and A/P writes a
// single letter. Numbers and numeric text are read as date serials.
TEST_F(Runtime, FormatDateAndTimeCodes)
{
    const struct {
        QVariant value;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {kMorning, "hhMMss", "090507"},
        {kEvening, "hhMMss", "210507"},
        {kEvening, "HHMMSS", "210507"},
        {kMorning, "yyyymmdd", "20261213"},
        {kMorning, "YYYYMMDD", "20261213"},
        {kEvening, "mm/dd/yyyy hh:mm:ss", "12/13/2026 21:05:07"},
        {kMorning, "mm/dd hh:mm:ss", "12/13 09:05:07"},
        {kEvening, "h:nn AM/PM", "9:05 PM"},
        {kMorning, "h:mm am/pm", "9:05 am"},
        {kEvening, "hh A/P", "09 P"},
        {kMorning, "dddd, mmmm d, yy", "Sunday, December 13, 26"},
        {kMorning, "ddd mmm", "Sun Dec"},
        {kMorning, "m/d \"at\" h", "12/13 at 9"},
        {QDate(2026, 1, 2), "yyyymmdd hhmmss", "20260102 000000"},
        {QTime(7, 8, 9), "hhmmss", "070809"},
        {45000.5, "yyyymmdd hhmmss", "20230315 120000"},
        {qs("45000.25"), "yyyy-mm-dd hh:nn", "2023-03-15 06:00"},
        {QDate(2023, 3, 15), "0", "45000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, qs(c.pattern)), qs(c.expected))
            << c.value.toString().toStdString() << " with " << c.pattern;
    // Fractions of a second of the clock do not round the time up.
    EXPECT_EQ(Format(QDateTime(QDate(2026, 1, 1), QTime(9, 5, 7, 999)), qs("hhMMss")), qs("090507"));
    // The serial 1e10 lies outside the range of dates and raises ErrOverflow.
    EXPECT_EQ(errorOf([] { Format(1e10, qs("yyyy")); }), ErrOverflow);
}

// General Date leaves out a midnight time and leaves out the date on day 0 (1899-12-30); a bare
// QTime acts as day 0, and an empty pattern on a date acts as General Date.
TEST_F(Runtime, FormatNamedDateForms)
{
    const struct {
        QVariant value;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {kMorning, "Long Time", "9:05:07 AM"},
        {kEvening, "long time", "9:05:07 PM"},
        {kMorning, "Short Date", "12/13/2026"},
        {kMorning, "Short Time", "09:05"},
        {kMorning, "General Date", "12/13/2026 9:05:07 AM"},
        {QDateTime(QDate(2026, 12, 1), QTime(0, 0)), "General Date", "12/1/2026"},
        {QDateTime(QDate(1899, 12, 30), QTime(10, 14, 2)), "General Date", "10:14:02 AM"},
        {QTime(10, 14, 2), "General Date", "10:14:02 AM"},
        {kMorning, "", "12/13/2026 9:05:07 AM"},
        {0.5, "General Date", "12:00:00 PM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, qs(c.pattern)), qs(c.expected))
            << c.value.toString().toStdString() << " with " << c.pattern;
    EXPECT_EQ(CStr(QVariant(kMorning)), qs("12/13/2026 9:05:07 AM"));

    // The German General Date uses a dotted date and a 24-hour clock.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Format(kEvening, qs("General Date")), qs("13.12.2026 21:05:07"));
}

// Serials count days from 1899-12-30 and the fraction is the time of day; for -1.5 the whole part
// gives 1899-12-29 and the .5 still adds noon forward, rather than stepping 1.5 days back.
// 0.99999999 rounds to the next midnight.
TEST_F(Runtime, DateSerialNumbers)
{
    EXPECT_DOUBLE_EQ(DateToSerial(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0);
    EXPECT_DOUBLE_EQ(DateToSerial(QDateTime(QDate(2023, 3, 15), QTime(18, 0))), 45000.75);
    EXPECT_DOUBLE_EQ(DateToSerial(QDateTime(QDate(1899, 12, 29), QTime(12, 0))), -1.5);
    EXPECT_EQ(SerialToDate(-1.5), QDateTime(QDate(1899, 12, 29), QTime(12, 0)));
    EXPECT_EQ(SerialToDate(45000.75), QDateTime(QDate(2023, 3, 15), QTime(18, 0)));
    EXPECT_EQ(SerialToDate(0.99999999), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    EXPECT_EQ(errorOf([] { SerialToDate(3e6); }), ErrOverflow);
}

// An array before any ReDim has no bounds, so every bound or element access raises ErrSubscript,
// and a ReDim with its lower bound above its upper bound fails and leaves it without bounds.
TEST_F(Runtime, ArrayWithoutBoundsRaisesSubscriptErrors)
{
    VbArray<QString> a;
    EXPECT_FALSE(a.IsDimensioned());
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(errorOf([&] { a.LBound(); }), ErrSubscript);
    EXPECT_EQ(errorOf([&] { a.UBound(); }), ErrSubscript);
    EXPECT_EQ(errorOf([&] { a[0]; }), ErrSubscript);
    EXPECT_EQ(errorOf([&] { a.ReDim(3, 2); }), ErrSubscript);
    EXPECT_FALSE(a.IsDimensioned());
}

// Bounds are inclusive, and both [] and () index by them; ReDimPreserve changes only the upper
// bound, keeping the lower bound and the existing elements, and new slots hold default values.
TEST_F(Runtime, ArrayReDimPreserveAndErase)
{
    VbArray<QString> a;
    a.ReDim(1, 3);
    EXPECT_TRUE(a.IsDimensioned());
    EXPECT_EQ(a.LBound(), 1);
    EXPECT_EQ(a.UBound(), 3);
    a[2] = qs("x");
    EXPECT_EQ(a(2), qs("x"));
    EXPECT_EQ(errorOf([&] { a[0]; }), ErrSubscript);
    EXPECT_EQ(errorOf([&] { a[4]; }), ErrSubscript);

    a.ReDimPreserve(5);
    EXPECT_EQ(a.LBound(), 1);
    EXPECT_EQ(a.UBound(), 5);
    EXPECT_EQ(a[2], qs("x"));
    EXPECT_EQ(a[5], QString());
    a.ReDimPreserve(1);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(errorOf([&] { a.ReDimPreserve(0); }), ErrSubscript);
    EXPECT_EQ(a.UBound(), 1);  // a failed ReDim leaves the array as it was

    a.ReDim(1, 3);
    EXPECT_EQ(a[2], QString());  // ReDim without Preserve starts afresh
    a.Erase();
    EXPECT_FALSE(a.IsDimensioned());
    EXPECT_EQ(errorOf([&] { a.UBound(); }), ErrSubscript);

    a.ReDimPreserve(2);  // an array without bounds takes 0 as its lower bound
    EXPECT_EQ(a.LBound(), 0);
    EXPECT_EQ(a.UBound(), 2);

    // A range-for visits every element from the lower bound up, including n[1], still 0, so the
    // sum is 1 + 0 + 3.
    VbArray<bool> flags(0, 1);
    flags[1] = true;
    EXPECT_TRUE(flags[1]);
    int sum = 0;
    VbArray<int> n;
    n.ReDim(2);
    n[0] = 1;
    n[2] = 3;
    for (int v : n)
        sum += v;
    EXPECT_EQ(sum, 4);
}
