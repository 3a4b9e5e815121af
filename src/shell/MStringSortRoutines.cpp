/*
 * Converts a variant to a whole number through its text, answering 0 instead of raising for null,
 * invalid, non-numeric or unconvertible values.
 */
#include "shell/MStringSortRoutines.h"

#include "platform/AppError.h"
#include "platform/Runtime.h"

namespace MStringSortRoutines {

long SafeCLng(const QVariant& value)
{
    try {
        if (value.isNull() || !value.isValid())
            return 0;
        const QString text = vb::CStr(value);
        if (!vb::IsNumeric(text))
            return 0;
        return vb::CLng(text);
    } catch (const vb::AppError&) {
        return 0;
    }
}

}  // namespace MStringSortRoutines
