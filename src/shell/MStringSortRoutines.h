#pragma once
// Conversions and records built from text.

#include <QVariant>

namespace MStringSortRoutines {

// The value's general text converted to a whole number, halves to even; 0
// when it is not numeric, empty, null or out of range.
long SafeCLng(const QVariant& value);

}  // namespace MStringSortRoutines
