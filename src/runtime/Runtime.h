#pragma once
// The rules of the original language's runtime that the system's code
// relies on: reading numbers out of text, the rounding conversions with their
// errors, the text functions with their 1-based positions, Format patterns and
// dynamic arrays. Errors are raised as vb::AppError with the runtime's numbers
// (5 invalid argument, 6 overflow, 9 subscript, 13 type mismatch).
//
// Numbers are read with "." as the decimal mark; where a rule of the runtime
// follows the user's locale (Format's separators, CStr's decimal mark, the
// named date and time forms) the default QLocale is used, which the program
// leaves as the system locale and tests pin.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <type_traits>

#include "runtime/AppError.h"

namespace vb {

// ---- Numbers out of text -----------------------------------------------------

// The numeric prefix of a text: blanks, tabs and line feeds are skipped
// wherever they stand, then an optional sign, digits with an optional "." and
// an exponent ("E" or "D"), or a "&H"/"&O" number; 0 when there is none.
// A hexadecimal or octal number up to FFFF reads as a 16-bit signed value, up
// to FFFFFFFF as a 32-bit one (so "&HFFFF" is -1); beyond that, and for a
// number too large for a double, error 6.
double Val(const QString& text);

// True for numbers, Booleans and the empty value, and for a text that is a
// whole number in the runtime's form: blanks around it, a sign, digits with a
// decimal mark ("." or the locale's), an exponent, or a "&H"/"&O" number.
// An empty text, a date and anything else are not numeric.
bool IsNumeric(const QVariant& value);
template <class N>
    requires std::is_arithmetic_v<N>
bool IsNumeric(N)
{
    return true;
}

// Conversions from a value: numbers as they are, True as -1, the empty value
// as 0, a date as its serial number, a numeric text as its number; any other
// text or type raises 13. Whole-number results round halves to even and
// raise 6 outside their range (CInt 16-bit, CLng 32-bit signed).
double CDbl(const QVariant& value);
inline double CDbl(double value) { return value; }
short CInt(const QVariant& value);
short CInt(double value);
int CLng(const QVariant& value);
int CLng(double value);

// A number as text: Str puts a blank before a number >= 0 and "-" before a
// negative one, with "." as the decimal mark and no zero before it (" .5");
// CStr writes no blank, a zero before the mark and the locale's mark. Both
// use up to 15 significant digits and the "1E+20" form for very large or
// small numbers.
QString Str(double value);
QString Str(const QVariant& value);
QString CStr(double value);
// The general text form of any value: numbers as CStr, True/False, dates in
// the general date form, texts as they are, the empty value as "".
QString CStr(const QVariant& value);

// ---- Date serial numbers -----------------------------------------------------

// Days since 1899-12-30 with the time of day as the fraction (the fraction
// counts away from zero for dates before that day, as the runtime stores them).
double DateToSerial(const QDateTime& when);
// The date and time of a serial number, rounded to the nearest second;
// error 6 outside the years 100 to 9999.
QDateTime SerialToDate(double serial);

// ---- Text --------------------------------------------------------------------

enum CompareMethod { vbBinaryCompare = 0, vbTextCompare = 1 };

// Trims only the blank U+0020; tabs and other white space stay.
QString Trim(const QString& s);
QString LTrim(const QString& s);
QString RTrim(const QString& s);

// Positions count from 1. A negative length or a start below 1 raises 5.
QString Left(const QString& s, long length);
QString Right(const QString& s, long length);
QString Mid(const QString& s, long start);
QString Mid(const QString& s, long start, long length);
long Len(const QString& s);

// The position of `find` in `s` from `start`, 0 when not found; an empty
// `find` gives `start` (0 when start lies beyond the text). Start below 1: 5.
long InStr(const QString& s, const QString& find);
long InStr(long start, const QString& s, const QString& find, CompareMethod compare = vbBinaryCompare);

QString UCase(const QString& s);
QString LCase(const QString& s);
QString Space(long count);
// `count` copies of the first character of `ch` (empty: 5) or of character
// code `code` (0 to 255, else 5).
QString String(long count, const QString& ch);
QString String(long count, int code);

// Replaces up to `count` (-1: all) occurrences; the result starts at `start`,
// as the runtime's Replace drops what lies before it.
QString Replace(const QString& expression, const QString& find, const QString& replacement, long start = 1,
                long count = -1, CompareMethod compare = vbBinaryCompare);

// The character code of the first character (Latin-1; "?" for a character
// beyond it); an empty text raises 5. Chr takes 0 to 255, else 5.
int Asc(const QString& s);
QString Chr(long code);

// ---- Format ------------------------------------------------------------------

// Formats a value by a pattern of the runtime's Format:
// - number patterns of "0", "#", ".", "," and literal characters, up to three
//   sections separated by ";" (positive; negative; zero); "0" fills with
//   zeros, "#" writes a digit only where there is one, a "," among the whole
//   digits groups them by the locale's separator; halves round away from zero;
// - date and time codes yyyy, yy, mmmm, mmm, mm, m, dddd, ddd, dd, d, hh, h,
//   nn, n, ss, s and AM/PM, am/pm, A/P, a/p, AMPM (case does not matter; "m"
//   or "mm" right after an hour code means minutes); "/" and ":" are written
//   as they are;
// - the named forms "General Number", "Fixed", "Standard", "General Date",
//   "Long Date", "Short Date", "Long Time" and "Short Time".
// A text holding a number is formatted as that number, any other text (and
// any text without a pattern) comes back unchanged; the empty value gives "". A number under a date pattern is
// taken as a date serial number, a date under a number pattern as its serial.
QString Format(const QVariant& value, const QString& pattern = {});
template <class N>
    requires std::is_arithmetic_v<N>
QString Format(N value, const QString& pattern = {})
{
    if constexpr (std::is_same_v<N, bool>)
        return Format(QVariant(value), pattern);
    else if constexpr (std::is_integral_v<N>)
        return Format(QVariant(static_cast<qlonglong>(value)), pattern);
    else
        return Format(QVariant(static_cast<double>(value)), pattern);
}

// ---- Dynamic arrays ----------------------------------------------------------

// A one-dimensional dynamic array as `Dim a() As T`: it starts without bounds,
// gets them from ReDim, keeps its elements through ReDimPreserve and loses
// them with Erase. Reading the bounds or an element of an array without
// bounds, or an index outside them, raises 9.
template <class T>
class VbArray {
public:
    VbArray() = default;
    VbArray(long lower, long upper) { ReDim(lower, upper); }

    bool IsDimensioned() const { return m_dimensioned; }

    void ReDim(long upper) { ReDim(0, upper); }
    void ReDim(long lower, long upper)
    {
        if (upper < lower)
            Raise(ErrSubscript);
        m_items = QList<T>(static_cast<qsizetype>(upper - lower + 1));
        m_lower = lower;
        m_dimensioned = true;
    }
    // Keeps the lower bound (0 for an array without bounds) and the elements
    // that still fit.
    void ReDimPreserve(long upper)
    {
        const long lower = m_dimensioned ? m_lower : 0;
        if (upper < lower)
            Raise(ErrSubscript);
        m_items.resize(static_cast<qsizetype>(upper - lower + 1));
        m_lower = lower;
        m_dimensioned = true;
    }
    void Erase()
    {
        m_items.clear();
        m_lower = 0;
        m_dimensioned = false;
    }

    long LBound() const
    {
        if (!m_dimensioned)
            Raise(ErrSubscript);
        return m_lower;
    }
    long UBound() const
    {
        if (!m_dimensioned)
            Raise(ErrSubscript);
        return m_lower + static_cast<long>(m_items.size()) - 1;
    }
    // The number of elements; 0 without bounds.
    long Count() const { return static_cast<long>(m_items.size()); }

    T& operator[](long index) { return m_items[slot(index)]; }
    const T& operator[](long index) const { return m_items[slot(index)]; }
    T& operator()(long index) { return (*this)[index]; }
    const T& operator()(long index) const { return (*this)[index]; }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    qsizetype slot(long index) const
    {
        if (!m_dimensioned || index < m_lower || index - m_lower >= static_cast<long>(m_items.size()))
            Raise(ErrSubscript);
        return static_cast<qsizetype>(index - m_lower);
    }

    QList<T> m_items;  // not std::vector: VbArray<bool> needs real references
    long m_lower = 0;
    bool m_dimensioned = false;
};

}  // namespace vb
