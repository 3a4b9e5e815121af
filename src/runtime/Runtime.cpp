/*
 * Implements the runtime's conversion, text and Format routines on Qt types. readRadix and
 * readDecimal read numbers out of text and are shared by parseNumber (the whole text, spaces
 * around it allowed) and Val (the leading number, with blanks anywhere dropped). numberOf maps any
 * QVariant to a double for CDbl, CInt, CLng and Format. Dates travel as serial numbers: days from
 * 30 December 1899, with the time of day as the fraction. Format picks a named format, a date
 * pattern or a number pattern; number patterns have a fast path for plain "#0.0" shapes and
 * otherwise go through section splitting, item parsing and formatSection, all rounded by
 * roundFixed.
 */
#include "runtime/Runtime.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <functional>
#include <cmath>
#include <optional>

namespace vb {

namespace {

// ---- Reading numbers ---------------------------------------------------------

enum class Read { None, Ok, Overflow };

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Only the first character of the locale's decimal point is used; an empty one falls back to ".".
QChar localePoint()
{
    const QString p = QLocale().decimalPoint();
    return p.isEmpty() ? QChar(u'.') : p.at(0);
}

// A "&H"/"&O" literal at t[i] (the "&" included). The runtime gives such a
// number the smallest integer type that holds its bits, so "&HFFFF" is -1.
Read readRadix(const QString& t, qsizetype& i, double& out)
{
    const qsizetype n = t.size();
    // A radix literal needs the "&" and a kind letter after it; anything shorter is not one and i
    // is left as it was.
    if (i + 1 >= n || t[i] != u'&')
        return Read::None;
    const QChar kind = t[i + 1].toUpper();
    const int radix = kind == u'H' ? 16 : kind == u'O' ? 8 : 0;
    if (radix == 0)
        return Read::None;
    qsizetype j = i + 2;
    quint64 v = 0;
    bool any = false, tooBig = false;
    for (; j < n; ++j) {
        const char16_t c = t[j].toUpper().unicode();
        // A character that is not a digit of the radix maps to radix itself, so the test below
        // ends the run; for "&O" the digits 8 and 9 and every letter end it.
        const int d = (c >= u'0' && c <= u'9') ? c - u'0' : (c >= u'A' && c <= u'F') ? c - u'A' + 10 : radix;
        if (d >= radix)
            break;
        any = true;
        v = v * radix + d;
        // Past 32 bits the value is pinned at 2^32, so further digits cannot wrap the 64-bit
        // accumulator. The loop still consumes every digit, so i ends past the whole literal even
        // when Overflow is returned.
        if (v > 0xFFFFFFFFull) {
            tooBig = true;
            v = 0xFFFFFFFFull + 1;  // keep the loop from wrapping
        }
    }
    // "&H" with no digit after it is not read, and i stays on the "&".
    if (!any)
        return Read::None;
    i = j;
    if (tooBig)
        return Read::Overflow;
    // The bits are reinterpreted as signed: "&HFFFF" is 65535, which fits 16 bits and becomes
    // qint16 -1; "&H10000" goes through qint32 and stays 65536; "&HFFFFFFFF" becomes -1 as well.
    out = v <= 0xFFFF ? double(qint16(quint16(v))) : double(qint32(quint32(v)));
    return Read::Ok;
}

// A decimal number at t[i]: sign, digits, an optional point (the "." or
// `altPoint`) with more digits, and an exponent "E"/"D" that is taken only
// when digits follow it. On success i is past the number.
Read readDecimal(const QString& t, qsizetype& i, QChar altPoint, double& out)
{
    const qsizetype n = t.size();
    qsizetype j = i;
    // The digits are copied into an ASCII string for std::from_chars, with "." as the point and
    // "e" as the exponent letter whatever the input used.
    std::string text;
    if (j < n && (t[j] == u'+' || t[j] == u'-')) {
        if (t[j] == u'-')
            text += '-';
        ++j;
    }
    // The zero counts serve only the magnitude test when from_chars reports out of range. Fraction
    // zeros are counted only while the whole part has shown no non-zero digit.
    int intDigits = 0, leadingIntZeros = 0, leadingFracZeros = 0, fracDigits = 0;
    bool nonZeroSeen = false;
    for (; j < n && isDigit(t[j]); ++j, ++intDigits) {
        text += char(t[j].unicode());
        if (t[j] != u'0')
            nonZeroSeen = true;
        else if (!nonZeroSeen)
            ++leadingIntZeros;
    }
    // The point is taken only with digits on at least one side of it, so "5." and ".5" read while
    // a lone "." does not and j stays before it.
    if (j < n && (t[j] == u'.' || t[j] == altPoint)) {
        qsizetype k = j + 1;
        std::string frac;
        for (; k < n && isDigit(t[k]); ++k, ++fracDigits) {
            frac += char(t[k].unicode());
            if (t[k] != u'0')
                nonZeroSeen = true;
            else if (!nonZeroSeen)
                ++leadingFracZeros;
        }
        if (intDigits + fracDigits > 0) {
            text += '.' + frac;
            j = k;
        }
    }
    // A sign alone, or text such as "E5", has no digits and is not a number.
    if (intDigits + fracDigits == 0)
        return Read::None;

    long long exponent = 0;
    // "E" or "D" is consumed only with digits after it and its optional sign; "1E" reads as 1 with
    // i left on the "E", which then fails parseNumber's whole-text test.
    if (j < n && (t[j].toUpper() == u'E' || t[j].toUpper() == u'D')) {
        qsizetype k = j + 1;
        bool negative = false;
        if (k < n && (t[k] == u'+' || t[k] == u'-'))
            negative = t[k++] == u'-';
        const qsizetype firstDigit = k;
        for (; k < n && isDigit(t[k]); ++k)
            exponent = std::min(exponent * 10 + (t[k].unicode() - u'0'), 1000000LL);
        if (k > firstDigit) {
            if (negative)
                exponent = -exponent;
            text += 'e' + std::to_string(exponent);
            j = k;
        } else {
            exponent = 0;
        }
    }
    i = j;

    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small: the decimal magnitude tells which.
        const long long magnitude = (intDigits > leadingIntZeros) ? (intDigits - leadingIntZeros) + exponent
                                                                   : exponent - leadingFracZeros;
        // For "1E400" the magnitude is 1 + 400, an overflow. For "0.0001E-400" the whole part is
        // all zeros, so the magnitude is -400 - 3 and the value reads as 0.
        if (magnitude > 0)
            return Read::Overflow;
        out = 0;
        return Read::Ok;
    }
    // Any other parse failure, or a non-finite result, is reported as overflow as well.
    if (ec != std::errc() || !std::isfinite(v))
        return Read::Overflow;
    out = v;
    return Read::Ok;
}

// A whole text as a number in the runtime's form, blanks around it allowed.
Read parseNumber(const QString& s, double& out)
{
    // Only spaces are trimmed, not tabs or line breaks, so "\t5" is not a number here although Val
    // reads it.
    qsizetype from = 0, to = s.size();
    while (from < to && s[from] == u' ')
        ++from;
    while (to > from && s[to - 1] == u' ')
        --to;
    const QString t = s.mid(from, to - from);
    if (t.isEmpty())
        return Read::None;
    qsizetype i = 0;
    // A leading "&" always goes to the radix reader. Anything else reads as decimal, with the
    // locale's point accepted beside ".".
    const Read r = t[0] == u'&' ? readRadix(t, i, out) : readDecimal(t, i, localePoint(), out);
    // The reader must consume the whole trimmed text: "12abc" gives None although 12 was read, and
    // Overflow reaches the caller only when the overflowing literal fills the text.
    return i == t.size() ? r : Read::None;
}

// ---- Values ------------------------------------------------------------------

bool isNumberType(int id)
{
    // Bool is not listed here; callers treat it apart, as -1 or 0.
    switch (id) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isDateType(int id) { return id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime; }

bool isTextType(int id) { return id == QMetaType::QString || id == QMetaType::QChar; }

const QDate& serialBase()
{
    // Day zero of the serial numbers: serial 0 is 30 December 1899 at midnight, and 1 is 31
    // December.
    static const QDate base(1899, 12, 30);
    return base;
}

// A date and time to whole seconds, without a time zone, as the runtime's
// dates are.
struct DateTime {
    QDate date;
    QTime time;
};

DateTime dateTimeOf(const QVariant& v)
{
    // Every branch drops milliseconds. A bare time is put on the serial base day, so its serial is
    // only the fraction.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return {v.toDate(), QTime(0, 0)};
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return {serialBase(), QTime(t.hour(), t.minute(), t.second())};
    }
    default: {
        const QDateTime dt = v.toDateTime();
        const QTime t = dt.time();
        return {dt.date(), QTime(t.hour(), t.minute(), t.second())};
    }
    }
}

double serialOf(const DateTime& dt)
{
    const double days = double(serialBase().daysTo(dt.date));
    const double frac = dt.time.msecsSinceStartOfDay() / 86400000.0;
    // Before the base day the fraction is subtracted, so the time counts away from zero: 29
    // December 1899 at 06:00 is -1.25 rather than -0.75.
    return days >= 0 ? days + frac : days - frac;
}

DateTime fromSerial(double serial)
{
    // The runtime's date range: 1 January 100 to 31 December 9999.
    if (!std::isfinite(serial) || serial < -657434.0 || serial >= 2958466.0)
        Raise(ErrOverflow);
    // Truncating toward zero and taking the size of the remainder undoes serialOf on both sides of
    // the base: -1.25 gives day -1 and 21600 seconds.
    double days = std::trunc(serial);
    long long seconds = std::llround(std::fabs(serial - days) * 86400.0);
    // Rounding to whole seconds can reach 86400, as for 0.9999999; that becomes 00:00 with the day
    // count moved up by one.
    if (seconds >= 86400) {
        seconds = 0;
        days += 1;
    }
    return {serialBase().addDays(static_cast<qint64>(days)), QTime(0, 0).addSecs(int(seconds))};
}

// The number a value stands for, by the rules of the conversion functions.
double numberOf(const QVariant& v)
{
    // An invalid QVariant reads as 0, a null pointer raises 94, and True is -1 as the runtime's
    // Booleans are.
    const int id = v.typeId();
    if (!v.isValid())
        return 0;
    if (id == QMetaType::Nullptr)
        Raise(94);
    if (id == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    if (isNumberType(id))
        return v.toDouble();
    if (isDateType(id))
        return serialOf(dateTimeOf(v));
    if (isTextType(id)) {
        double out = 0;
        // Text must be a number as a whole, with spaces around it allowed: "12abc" falls through
        // to a type mismatch instead of giving 12 as Val does, and an overflowing literal raises
        // overflow.
        switch (parseNumber(v.toString(), out)) {
        case Read::Ok: return out;
        case Read::Overflow: Raise(ErrOverflow);
        case Read::None: break;
        }
    }
    Raise(ErrTypeMismatch);
}

double roundToWhole(double v, double lowest, double highest)
{
    const double r = std::nearbyint(v);  // the default rounding mode: halves to even
    // Bounds are checked after rounding: 32767.5 rounds to the even 32768 and overflows CInt,
    // while -32768.5 rounds to -32768 and passes.
    if (!std::isfinite(r) || r < lowest || r > highest)
        Raise(ErrOverflow);
    return r;
}

// The 15 significant digits of a positive number and the power of ten of the
// first: 1234.5 gives "123450000000000" and 3.
std::pair<std::string, int> significantDigits(double a, int digits = 15)
{
    char buf[64];
    // Scientific to_chars with digits - 1 decimals gives a form such as "1.23450000000000e+03";
    // the part before "e" without its point is the mantissa, and the part after it is the
    // exponent.
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, digits - 1);
    const std::string s(buf, res.ptr);
    const auto e = s.find('e');
    std::string mantissa;
    for (size_t k = 0; k < e; ++k)
        if (s[k] != '.')
            mantissa += s[k];
    return {mantissa, std::stoi(s.substr(e + 1))};
}

// The runtime's general number form: up to `precision` significant digits,
// the "1E+20" form from 1E+15 (1E+7 for a single) up and below 1E-04.
QString generalNumber(double v, QChar point, bool zeroBeforePoint, int precision = 15)
{
    if (v == 0)
        return QStringLiteral("0");
    QString sign = v < 0 ? QStringLiteral("-") : QString();
    auto [digits, e] = significantDigits(std::fabs(v), precision);
    // Trailing zeros go, so 1234.5 leaves "12345". Zero never gets here, which keeps the erase
    // from leaving an empty string.
    digits.erase(digits.find_last_not_of('0') + 1);
    const QString d = QString::fromLatin1(digits);
    // The exponent form is used from 10^precision up or below 10^-4, with at least two exponent
    // digits: 1E+15 writes "1E+15", 0.00001 writes "1E-05", and 0.0001 stays decimal.
    if (e >= precision || e < -4) {
        QString out = d.left(1);
        if (d.size() > 1)
            out += point + d.mid(1);
        return sign + out + QStringLiteral("E%1%2").arg(QChar(e < 0 ? u'-' : u'+')).arg(std::abs(e), 2, 10, QChar(u'0'));
    }
    if (e >= 0) {
        // The whole digits are the front of the mantissa, padded with zeros when it is shorter:
        // 1200 leaves "12", padded to "1200", and 1234.5 gives "1234" with the fraction "5".
        const QString whole = d.left(e + 1).leftJustified(e + 1, u'0');
        const QString frac = d.mid(e + 1);
        return sign + whole + (frac.isEmpty() ? QString() : point + frac);
    }
    // When e < 0 the point comes first: 0.05 has e = -2 and digits "5", giving "0.05", or ".05"
    // when zeroBeforePoint is false, as Str asks.
    return sign + (zeroBeforePoint ? QStringLiteral("0") : QString()) + point + QString(-e - 1, u'0') + d;
}

// ---- Format: numbers ---------------------------------------------------------

// A positive number rounded to `decimals` places, halves away from zero on
// its 15 significant digits (so 1.005 gives 1.01 as the runtime's Format
// does): the whole digits without leading zeros ("" for none) and exactly
// `decimals` fraction digits.
std::pair<QString, QString> roundFixed(double a, int decimals)
{
    // Zero gives no whole digits and exactly `decimals` zeros.
    if (a == 0)
        return {QString(), QString(decimals, u'0')};
    auto [digits, e] = significantDigits(a);
    const int pointPos = e + 1;  // digits before the point
    std::string whole, frac;
    // pointPos places the point among the 15 mantissa digits: 0.0123 has e = -2, so pointPos is -1
    // and one zero goes in front of the digits in the fraction.
    if (pointPos <= 0) {
        frac = std::string(size_t(-pointPos), '0') + digits;
    } else if (pointPos >= int(digits.size())) {
        whole = digits + std::string(size_t(pointPos - int(digits.size())), '0');
    } else {
        whole = digits.substr(0, size_t(pointPos));
        frac = digits.substr(size_t(pointPos));
    }
    bool carry = false;
    // Only the first dropped digit decides: 1.005 has the mantissa 100500000000000, so its
    // fraction "005…" cut to two places sees '5' and carries, giving "01".
    if (int(frac.size()) > decimals) {
        carry = frac[size_t(decimals)] >= '5';
        frac.resize(size_t(decimals));
    }
    frac.resize(size_t(decimals), '0');
    // The carry runs right to left through the fraction and then the whole digits; one left over
    // adds a leading 1. 9.996 to two places gives whole "10" and fraction "00".
    for (auto it = frac.rbegin(); carry && it != frac.rend(); ++it) {
        carry = *it == '9';
        *it = carry ? '0' : char(*it + 1);
    }
    for (auto it = whole.rbegin(); carry && it != whole.rend(); ++it) {
        carry = *it == '9';
        *it = carry ? '0' : char(*it + 1);
    }
    if (carry)
        whole.insert(whole.begin(), '1');
    // Leading zeros are stripped, so 0.5 gives whole "" rather than "0"; callers pad to the '0'
    // places their pattern asks for.
    whole.erase(0, whole.find_first_not_of('0') == std::string::npos ? whole.size() : whole.find_first_not_of('0'));
    return {QString::fromLatin1(whole), QString::fromLatin1(frac)};
}

// One place of a number pattern section; only Literal items use text.
struct Item {
    enum Kind { Zero, Hash, Point, Comma, Percent, Literal } kind;
    QString text;  // for Literal
    bool isDigit() const { return kind == Zero || kind == Hash; }
};

// Splits a pattern at the character `sep` outside quotes and escapes.
QStringList splitSections(const QString& pattern, QChar sep)
{
    // The list starts with one empty section, so a pattern without separators, even an empty one,
    // gives exactly one section, and a trailing ";" gives an empty last one.
    QStringList out{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'"')
            quoted = !quoted;
        // A backslash outside quotes carries the next character through unsplit, and both
        // characters stay in the section for numberItems; quote marks stay in the section too.
        if (!quoted && c == u'\\' && i + 1 < pattern.size()) {
            out.last() += c;
            out.last() += pattern[++i];
            continue;
        }
        if (!quoted && c == sep)
            out.append(QString());
        else
            out.last() += c;
    }
    return out;
}

QList<Item> numberItems(const QString& section)
{
    QList<Item> items;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"') {
            // A quote with no closing quote runs to the end of the section.
            const qsizetype end = section.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            items.append(Item{Item::Literal, section.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == u'\\') {
            // A lone backslash at the end writes nothing.
            if (i + 1 < section.size())
                items.append(Item{Item::Literal, QString(section[++i])});
        } else if (c == u'0') {
            items.append(Item{Item::Zero, {}});
        } else if (c == u'#') {
            items.append(Item{Item::Hash, {}});
        } else if (c == u'.') {
            items.append(Item{Item::Point, {}});
        } else if (c == u',') {
            items.append(Item{Item::Comma, {}});
        } else if (c == u'%') {
            items.append(Item{Item::Percent, {}});
        } else {
            items.append(Item{Item::Literal, QString(c)});
        }
    }
    return items;
}

QString formatSection(double a, const QString& section, bool negative)
{
    const QLocale locale;
    QList<Item> items = numberItems(section);
    // With no point in the section pointAt stays at items.size(), so fracItems is empty and no
    // decimals are written.
    qsizetype pointAt = items.size();
    for (qsizetype k = 0; k < items.size(); ++k)
        if (items[k].kind == Item::Point) {
            pointAt = k;
            break;
        }
    const QList<Item> intItems = items.mid(0, pointAt);
    QList<Item> fracItems = items.mid(pointAt + 1);
    for (Item& it : fracItems)  // a second point or a comma among the decimals is written as it is
        if (it.kind == Item::Point || it.kind == Item::Comma)
            it = {Item::Literal, it.kind == Item::Point ? QStringLiteral(".") : QStringLiteral(",")};

    // A comma between whole-digit places groups the digits; commas right of
    // the last whole-digit place divide by a thousand each.
    bool grouping = false;
    double scale = 1;
    // In "#,##0" the comma has digit places on both sides and turns grouping on; in "0,," both
    // commas follow the last digit place and divide by a million. A comma before every digit place
    // does neither.
    for (qsizetype k = 0; k < intItems.size(); ++k) {
        if (intItems[k].kind != Item::Comma)
            continue;
        const bool digitBefore = std::any_of(intItems.begin(), intItems.begin() + k, [](const Item& x) { return x.isDigit(); });
        const bool digitAfter = std::any_of(intItems.begin() + k, intItems.end(), [](const Item& x) { return x.isDigit(); });
        if (digitAfter && digitBefore)
            grouping = true;
        else if (digitBefore)
            scale *= 1000;
    }
    // Each '%' multiplies by 100, wherever it stands in the section.
    for (const Item& it : items)
        if (it.kind == Item::Percent)
            a *= 100;
    a /= scale;

    int places = 0;
    for (const Item& it : fracItems)
        places += it.isDigit() ? 1 : 0;
    // places counts digit places of either kind after the point; roundFixed fills every one of
    // them, and trailing zeros under '#' places are dropped further down.
    const auto [wholeDigits, fracDigits] = roundFixed(a, places);

    // Whole part: '0' places from the first one on are filled with zeros; the
    // leftmost place takes every digit that the others leave.
    QList<qsizetype> places0;
    for (qsizetype k = 0; k < intItems.size(); ++k)
        if (intItems[k].isDigit())
            places0.append(k);
    // minDigits counts the digit places from the first '0' to the last place: "#00" pads to at
    // least two digits, "#,##0" to one, and "###" to none, so 0 under "###" writes no whole digit.
    int minDigits = 0;
    for (qsizetype p = 0; p < places0.size(); ++p)
        if (intItems[places0[p]].kind == Item::Zero) {
            minDigits = int(places0.size() - p);
            break;
        }
    const QString digits = wholeDigits.rightJustified(minDigits, u'0');

    QString out;
    QList<bool> isDigitChar;
    auto put = [&](const QString& s, bool digit) {
        for (QChar c : s) {
            out += c;
            isDigitChar.append(digit);
        }
    };
    qsizetype remaining = digits.size();
    QList<std::pair<QString, bool>> reversed;  // built right to left
    if (places0.isEmpty())
        reversed.append({digits, true});
    // Walking right to left, each digit place takes one digit and the leftmost place takes all
    // that remain, so 12345 under "#0" writes "12345". With no digit places the digits are added
    // first here and so end up after every literal of the whole part.
    for (qsizetype k = intItems.size() - 1; k >= 0; --k) {
        const Item& it = intItems[k];
        if (it.isDigit()) {
            const bool leftmost = k == places0.first();
            const qsizetype take = leftmost ? remaining : std::min<qsizetype>(1, remaining);
            reversed.append({digits.mid(remaining - take, take), true});
            remaining -= take;
        } else if (it.kind == Item::Literal) {
            reversed.append({it.text, false});
        } else if (it.kind == Item::Percent) {
            reversed.append({QStringLiteral("%"), false});
        }
    }
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it)
        put(it->first, it->second);

    // The locale's separator goes before a digit when the count of digits still to its right,
    // itself included, is a multiple of three: 1234567 becomes 1,234,567. Only characters placed
    // by digit places count, so literals are skipped over.
    if (grouping) {
        const QString sep = locale.groupSeparator();
        QString grouped;
        int digitsRight = int(std::count(isDigitChar.begin(), isDigitChar.end(), true));
        bool seenDigit = false;
        for (qsizetype k = 0; k < out.size(); ++k) {
            if (isDigitChar[k]) {
                if (seenDigit && digitsRight % 3 == 0)
                    grouped += sep;
                seenDigit = true;
                --digitsRight;
            }
            grouped += out[k];
        }
        out = grouped;
    }

    // The point is written whenever the section has one, even if every decimal place then drops
    // out: 5 under "0.##" writes "5." in the locale's form.
    if (pointAt < items.size()) {
        out += locale.decimalPoint();
        // '#' places at the end drop trailing zeros.
        QList<bool> hashAt;
        for (const Item& it : fracItems)
            if (it.isDigit())
                hashAt.append(it.kind == Item::Hash);
        qsizetype keep = fracDigits.size();
        // Only trailing zeros under '#' places go, stopping at a '0' place or a non-zero digit:
        // under "0.0##", 1.5 writes "1.5" and 1 writes "1.0".
        while (keep > 0 && hashAt[keep - 1] && fracDigits[keep - 1] == u'0')
            --keep;
        qsizetype p = 0;
        for (const Item& it : fracItems) {
            if (it.isDigit()) {
                if (p < keep)
                    out += fracDigits[p];
                ++p;
            } else if (it.kind == Item::Percent) {
                out += u'%';
            } else {
                out += it.text;
            }
        }
    }
    // The minus goes in front of the whole result, literals included; callers pass false when a
    // negative section writes the number.
    return (negative ? QStringLiteral("-") : QString()) + out;
}

// Patterns such as "#000.0000" and "0000000.0000": optional '#' places,
// then '0' places, then a point with '0' places. The live counters of the
// stress window are formatted with these several times per request, so
// they skip the general parse; the digits come from the same rounding.
struct SimplePattern {
    // Each count here comes from simplePattern; the '#' places are only skipped, since roundFixed
    // adds no leading zeros.
    int minWhole = 0;  // '0' places before the point
    int places = 0;    // '0' places after it
    bool point = false;
};

// Only '#' places, then '0' places, then an optional "." with '0' places match, with at least one
// whole place: ".00" and "0.#" go to the general parse.
bool simplePattern(const QString& pattern, SimplePattern& out)
{
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    bool anyPlace = false;
    while (i < n && pattern[i] == u'#') {
        ++i;
        anyPlace = true;
    }
    while (i < n && pattern[i] == u'0') {
        ++i;
        ++out.minWhole;
        anyPlace = true;
    }
    if (i < n && pattern[i] == u'.') {
        ++i;
        out.point = true;
        while (i < n && pattern[i] == u'0') {
            ++i;
            ++out.places;
        }
    }
    return i == n && anyPlace;
}

QString formatNumberPattern(double v, const QString& pattern)
{
    // Only finite values take the fast path; the rest go through the general parse.
    if (SimplePattern sp; std::isfinite(v) && simplePattern(pattern, sp)) {
        const auto [wholeDigits, fracDigits] = roundFixed(std::fabs(v), sp.places);
        QString out;
        out.reserve(1 + std::max<qsizetype>(wholeDigits.size(), sp.minWhole) + 1 + fracDigits.size());
        if (v < 0)
            out += u'-';
        out += wholeDigits.rightJustified(sp.minWhole, u'0');
        if (sp.point)
            out += QLocale().decimalPoint() + fracDigits;
        return out;
    }
    const QStringList sections = splitSections(pattern, u';');
    // A second section writes negatives without a sign and a third writes zero; an empty one falls
    // back to the first, which puts the minus in front.
    if (v < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(-v, sections[1], false);
    if (v == 0 && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(0, sections[2], false);
    return formatSection(std::fabs(v), sections[0], v < 0);
}

// ---- Format: dates -----------------------------------------------------------

// A Qt format of the locale with unquoted runs of `field` changed by `edit`.
QString editQtFormat(const QString& fmt, QChar field, const std::function<QString(int)>& edit)
{
    // Text in single quotes is copied as it is, so a quoted field letter stays; each unquoted run
    // of field letters is replaced by edit applied to the run's length.
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < fmt.size();) {
        const QChar c = fmt[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            ++i;
        } else if (!quoted && c == field) {
            qsizetype j = i;
            while (j < fmt.size() && fmt[j] == field)
                ++j;
            out += edit(int(j - i));
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString longTime(const QTime& t)
{
    const QLocale locale;
    // The runtime's long time has no time-zone field.
    QString fmt = editQtFormat(locale.timeFormat(QLocale::LongFormat), u't', [](int) { return QString(); });
    // simplified() folds the spaces left where the zone field was, and trims both ends.
    fmt = fmt.simplified();
    return locale.toString(t, fmt);
}

QString shortDate(const QDate& d)
{
    const QLocale locale;
    // Two-digit years become four, as the runtime's short dates show them.
    const QString fmt = editQtFormat(locale.dateFormat(QLocale::ShortFormat), u'y',
                                     [](int n) { return QString(n == 2 ? 4 : n, u'y'); });
    return locale.toString(d, fmt);
}

QString generalDate(const DateTime& dt)
{
    // A date on the serial base day writes only the time, and midnight writes only the date, so
    // serial 0 writes the long time of 00:00.
    if (dt.date == serialBase())
        return longTime(dt.time);
    if (dt.time == QTime(0, 0))
        return shortDate(dt.date);
    return shortDate(dt.date) + u' ' + longTime(dt.time);
}

bool isNamedDate(const QString& name)
{
    static const QStringList names{QStringLiteral("general date"), QStringLiteral("long date"),
                                   QStringLiteral("short date"), QStringLiteral("long time"),
                                   QStringLiteral("short time")};
    // Names are matched trimmed and in lower case, so " Long Date " counts.
    return names.contains(name.trimmed().toLower());
}

std::optional<QString> namedDate(const DateTime& dt, const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == u"general date")
        return generalDate(dt);
    if (n == u"long date")
        return QLocale().toString(dt.date, QLocale::LongFormat);
    if (n == u"short date")
        return shortDate(dt.date);
    if (n == u"long time")
        return longTime(dt.time);
    // Short time is 24-hour "HH:mm" whatever the locale's form.
    if (n == u"short time")
        return dt.time.toString(QStringLiteral("HH:mm"));
    return std::nullopt;
}

bool startsWithNoCase(const QString& s, qsizetype i, QLatin1StringView what)
{
    // mid stops at the end of the text, so a remainder shorter than `what` never matches.
    return s.mid(i, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); }

QString formatDatePattern(const DateTime& dt, const QString& pattern)
{
    if (auto named = namedDate(dt, pattern))
        return *named;
    const QLocale locale;
    const QDate& d = dt.date;
    const QTime& t = dt.time;
    const QString lower = pattern.toLower();
    // An AM/PM marker anywhere in the pattern turns every hour token to 12-hour, with 12 for noon
    // and midnight.
    const bool twelveHour = lower.contains(u"am/pm") || lower.contains(u"a/p") || lower.contains(u"ampm");
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    const bool pm = t.hour() >= 12;

    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const QChar lc = c.toLower();
        // run counts the letters equal to c ignoring case; the quote, escape and marker branches
        // below ignore it.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run].toLower() == lc)
            ++run;
        if (c == u'"') {
            const qsizetype end = pattern.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            // A quote with no closing quote copies the rest of the pattern.
            i = stop + 1;
            continue;
        }
        if (c == u'\\') {
            if (i + 1 < pattern.size())
                out += pattern[i + 1];
            i += 2;
            continue;
        }
        if (startsWithNoCase(pattern, i, QLatin1StringView("am/pm"))) {
            // The letter of the current half decides the case of the output: pattern[i + 3] is the
            // "p" of "am/pm", so "AM/pm" writes "AM" in the morning and "pm" in the afternoon.
            const QChar which = pm ? pattern[i + 3] : c;
            out += which.isLower() ? (pm ? u"pm" : u"am") : (pm ? u"PM" : u"AM");
            i += 5;
            continue;
        }
        if (startsWithNoCase(pattern, i, QLatin1StringView("a/p"))) {
            // As for "am/pm": pattern[i + 2] is the "p" letter, whose case decides the afternoon's
            // output.
            const QChar which = pm ? pattern[i + 2] : c;
            out += pm ? (which.isLower() ? u'p' : u'P') : (which.isLower() ? u'a' : u'A');
            i += 3;
            continue;
        }
        if (startsWithNoCase(pattern, i, QLatin1StringView("ampm"))) {
            // "ampm" writes the locale's own texts rather than fixed ones.
            out += pm ? locale.pmText() : locale.amText();
            i += 4;
            continue;
        }
        bool token = true;
        qsizetype used = run;
        if (lc == u'y') {
            // A run of three "y" writes the two-digit year and leaves one "y", which then writes
            // the day of the year; a run of five writes the four-digit year and then the day of
            // the year.
            used = run >= 4 ? 4 : run >= 2 ? 2 : 1;
            out += used == 4 ? QStringLiteral("%1").arg(d.year(), 4, 10, QChar(u'0'))
                 : used == 2 ? two(d.year() % 100)
                             : QString::number(d.dayOfYear());
        } else if (lc == u'm' && afterHour && run <= 2) {
            out += run == 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (lc == u'm') {
            used = std::min<qsizetype>(run, 4);
            out += used == 1 ? QString::number(d.month())
                 : used == 2 ? two(d.month())
                 : locale.monthName(d.month(), used == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (lc == u'd') {
            // "ddddd" writes the short date and six or more "d" the locale's long date; the rest
            // of a longer run is read again.
            used = std::min<qsizetype>(run, 6);
            out += used == 1 ? QString::number(d.day())
                 : used == 2 ? two(d.day())
                 : used == 3 ? locale.dayName(d.dayOfWeek(), QLocale::ShortFormat)
                 : used == 4 ? locale.dayName(d.dayOfWeek(), QLocale::LongFormat)
                 : used == 5 ? shortDate(d)
                             : locale.toString(d, QLocale::LongFormat);
        } else if (lc == u'h' || lc == u'n' || lc == u's') {
            used = std::min<qsizetype>(run, 2);
            const int v = lc == u'h' ? (twelveHour ? hour12 : t.hour()) : lc == u'n' ? t.minute() : t.second();
            out += used == 2 ? two(v) : QString::number(v);
        } else {
            token = false;
            used = 1;
            out += c;
        }
        // Every date or time token resets afterHour, so in "h:dd:m" the last "m" is a month again.
        if (token)
            afterHour = lc == u'h';
        i += used;
    }
    return out;
}

// Whether a pattern writes a date rather than a number.
bool isDatePattern(const QString& pattern)
{
    // The first unquoted, unescaped '0' or '#' makes a number pattern, even after date letters;
    // otherwise any of y, d, m, h, n, s outside quotes makes a date pattern. "dd/mm" is a date,
    // and "0 days" is a number.
    bool date = false;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == u'\\') {
            ++i;
        } else if (c == u'0' || c == u'#') {
            return false;
        } else if (QStringLiteral("ydmhnsYDMHNS").contains(c)) {
            date = true;
        }
    }
    return date;
}

QString formatNumber(double v, const QString& pattern)
{
    const QString n = pattern.trimmed().toLower();
    if (n.isEmpty() || n == u"general number")
        return CStr(v);
    if (n == u"fixed")
        return formatNumberPattern(v, QStringLiteral("0.00"));
    if (n == u"standard")
        return formatNumberPattern(v, QStringLiteral("#,##0.00"));
    if (n == u"percent")
        return formatNumberPattern(v, QStringLiteral("0.00%"));
    if (n == u"yes/no")
        return v != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
    if (n == u"true/false")
        return v != 0 ? QStringLiteral("True") : QStringLiteral("False");
    if (n == u"on/off")
        return v != 0 ? QStringLiteral("On") : QStringLiteral("Off");
    // A number under a date pattern is taken as a serial, and fromSerial raises overflow outside
    // the date range.
    if (isNamedDate(pattern) || isDatePattern(pattern))
        return formatDatePattern(fromSerial(v), pattern);
    return formatNumberPattern(v, pattern);
}

}  // namespace

// ---- Numbers out of text -----------------------------------------------------

double Val(const QString& text)
{
    // Every space, tab and line feed is dropped first, so "1 2 3" reads 123 and "&H 1F" reads 31;
    // a carriage return is kept and ends the number.
    QString t;
    t.reserve(text.size());
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n')
            t += c;
    double out = 0;
    qsizetype i = 0;
    // Only the leading number is read and the rest is ignored, with "." as the only point: text
    // with no number gives 0, and an overflowing one raises.
    const Read r = t.startsWith(u'&') ? readRadix(t, i, out) : readDecimal(t, i, u'.', out);
    if (r == Read::Overflow)
        Raise(ErrOverflow);
    return r == Read::Ok ? out : 0;
}

bool IsNumeric(const QVariant& value)
{
    const int id = value.typeId();
    // An empty value, a Boolean and every number type count as numeric, and text counts when it
    // parses whole; a date does not count.
    if (!value.isValid() || id == QMetaType::Bool || isNumberType(id))
        return true;
    double out = 0;
    return isTextType(id) && parseNumber(value.toString(), out) == Read::Ok;
}

double CDbl(const QVariant& value) { return numberOf(value); }

// CInt and CLng round halves to even through roundToWhole: 2.5 gives 2 and 3.5 gives 4.
short CInt(double value) { return short(roundToWhole(value, -32768.0, 32767.0)); }
short CInt(const QVariant& value) { return CInt(numberOf(value)); }
int CLng(double value) { return int(roundToWhole(value, -2147483648.0, 2147483647.0)); }
int CLng(const QVariant& value) { return CLng(numberOf(value)); }

QString Str(double value)
{
    const QString text = generalNumber(value, u'.', false);
    // A non-negative number gets a leading space where a minus would go, and the point is "." with
    // no zero before it: 0.5 gives " .5".
    return value < 0 ? text : u' ' + text;
}

QString Str(const QVariant& value)
{
    if (value.typeId() == QMetaType::Float) {
        // A Float keeps 7 digits, so its exponent form starts at 1E+7.
        const QString text = generalNumber(value.toDouble(), u'.', false, 7);
        return value.toDouble() < 0 ? text : u' ' + text;
    }
    return Str(numberOf(value));
}

// The locale's point with a zero before it: 0.5 gives "0.5".
QString CStr(double value) { return generalNumber(value, localePoint(), true); }

QString CStr(const QVariant& value)
{
    // Integer types are written whole rather than in the general form, so 10^16 as a LongLong
    // writes every digit; ULongLong is handled apart so values past the signed range stay
    // positive.
    const int id = value.typeId();
    if (!value.isValid())
        return QString();
    if (id == QMetaType::Nullptr)
        Raise(94);
    if (id == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (id == QMetaType::Double)
        return CStr(value.toDouble());
    if (id == QMetaType::Float)  // a single keeps 7 digits
        return generalNumber(value.toDouble(), localePoint(), true, 7);
    if (id == QMetaType::ULongLong)
        return QString::number(value.toULongLong());
    if (isNumberType(id))
        return QString::number(value.toLongLong());
    if (isDateType(id))
        return generalDate(dateTimeOf(value));
    // Any other type that converts to text is written as that text; only the rest raise a type
    // mismatch.
    if (isTextType(id) || value.canConvert<QString>())
        return value.toString();
    Raise(ErrTypeMismatch);
}

// ---- Date serial numbers -----------------------------------------------------

double DateToSerial(const QDateTime& when)
{
    // The time keeps its milliseconds in the fraction, while values read through dateTimeOf drop
    // them.
    return serialOf({when.date(), when.time()});
}

QDateTime SerialToDate(double serial)
{
    const DateTime dt = fromSerial(serial);
    // The date and time are put together in local time, Qt's default for this constructor.
    return QDateTime(dt.date, dt.time);
}

// ---- Text --------------------------------------------------------------------

QString LTrim(const QString& s)
{
    // Only spaces are trimmed here and in RTrim, not tabs or line breaks.
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    return s.mid(i);
}

QString RTrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

QString Trim(const QString& s) { return LTrim(RTrim(s)); }

QString Left(const QString& s, long length)
{
    if (length < 0)
        Raise(ErrInvalidCall);
    return s.left(length);
}

QString Right(const QString& s, long length)
{
    if (length < 0)
        Raise(ErrInvalidCall);
    return s.right(length);
}

QString Mid(const QString& s, long start)
{
    if (start < 1)
        Raise(ErrInvalidCall);
    // Mid counts from 1; a start past the end gives an empty string, not an error.
    return start > s.size() ? QString(QLatin1StringView("")) : s.mid(start - 1);
}

QString Mid(const QString& s, long start, long length)
{
    if (start < 1 || length < 0)
        Raise(ErrInvalidCall);
    // A length running past the end is cut short by mid.
    return start > s.size() ? QString(QLatin1StringView("")) : s.mid(start - 1, length);
}

long Len(const QString& s) { return long(s.size()); }

long InStr(const QString& s, const QString& find) { return InStr(1, s, find); }

long InStr(long start, const QString& s, const QString& find, CompareMethod compare)
{
    if (start < 1)
        Raise(ErrInvalidCall);
    // The result is a position counted from 1: a start past the end gives 0, an empty find gives
    // start itself, and no match gives 0, since indexOf's -1 plus 1 is 0.
    if (start > s.size())
        return 0;
    if (find.isEmpty())
        return start;
    const qsizetype at =
        s.indexOf(find, start - 1, compare == vbTextCompare ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return long(at + 1);
}

QString UCase(const QString& s) { return s.toUpper(); }
QString LCase(const QString& s) { return s.toLower(); }

QString Space(long count)
{
    if (count < 0)
        Raise(ErrInvalidCall);
    return QString(count, u' ');
}

QString String(long count, const QString& ch)
{
    if (count < 0 || ch.isEmpty())
        Raise(ErrInvalidCall);
    // Only the first character of ch is repeated.
    return QString(count, ch[0]);
}

QString String(long count, int code)
{
    if (count < 0 || code < 0)
        Raise(ErrInvalidCall);
    // The code is taken modulo 256, so 321 repeats character 65.
    return QString(count, QChar(code % 256));
}

QString Replace(const QString& expression, const QString& find, const QString& replacement, long start, long count,
                CompareMethod compare)
{
    if (start < 1 || count < -1)
        Raise(ErrInvalidCall);
    if (start > expression.size())
        return QString(QLatin1StringView(""));
    // The text before start is not part of the result; even with nothing to replace, only the part
    // from start on is returned.
    const QString rest = expression.mid(start - 1);
    if (find.isEmpty() || count == 0)
        return rest;
    const Qt::CaseSensitivity cs = compare == vbTextCompare ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString out;
    qsizetype from = 0;
    // A count of -1 replaces every match. The search resumes after each inserted replacement, so
    // replacements are not searched again: "aaa" with "a" to "aa" gives "aaaaaa".
    for (long done = 0; count < 0 || done < count; ++done) {
        const qsizetype at = rest.indexOf(find, from, cs);
        if (at < 0)
            break;
        out += rest.mid(from, at - from) + replacement;
        from = at + find.size();
    }
    return out + rest.mid(from);
}

int Asc(const QString& s)
{
    if (s.isEmpty())
        Raise(ErrInvalidCall);
    const ushort u = s[0].unicode();
    // Characters above 255 give 63, the code of '?'.
    return u <= 255 ? u : '?';
}

QString Chr(long code)
{
    if (code < 0 || code > 255)
        Raise(ErrInvalidCall);
    return QString(QChar(char16_t(code)));
}

// ---- Format ------------------------------------------------------------------

QString Format(const QVariant& value, const QString& pattern)
{
    const int id = value.typeId();
    if (!value.isValid() || id == QMetaType::Nullptr)
        return QString(QLatin1StringView(""));
    if (isDateType(id)) {
        const DateTime dt = dateTimeOf(value);
        if (pattern.trimmed().isEmpty())
            return generalDate(dt);
        if (isNamedDate(pattern) || isDatePattern(pattern))
            return formatDatePattern(dt, pattern);
        // A date under a number pattern is written as its serial number.
        return formatNumber(serialOf(dt), pattern);
    }
    // A Boolean with no pattern writes True or False; with a pattern it is -1 or 0 through
    // formatNumber, so "Yes/No" and "On/Off" apply.
    if (id == QMetaType::Bool && pattern.trimmed().isEmpty())
        return CStr(value);
    if (id == QMetaType::Bool || isNumberType(id))
        return formatNumber(numberOf(value), pattern);
    const QString text = value.toString();
    double number = 0;
    // Text that parses as a number is formatted as one only when a pattern is given; any other
    // text comes back as it is.
    if (isTextType(id) && !pattern.isEmpty() && parseNumber(text, number) == Read::Ok)
        return formatNumber(number, pattern);
    return text;
}

}  // namespace vb
