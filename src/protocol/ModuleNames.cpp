/*
 * Compares module names with outer blanks trimmed and case ignored, and words the message that
 * reports two servers sharing one name.
 */
#include "protocol/ModuleNames.h"

namespace zol::hub {

bool SameModuleName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString RepeatedModuleText(int first, int second, const QString& what, const QString& a, const QString& b)
{
    QString text = QStringLiteral("servers %1 and %2 %3 %4").arg(first).arg(second).arg(what, a.trimmed());
    // The texts as written are added only when they differ, for example "GL01" and "gl01 ".
    if (a != b)
        text += QStringLiteral(" (\"%1\" and \"%2\": names are compared without regard to case and outer "
                               "blanks)")
                    .arg(a, b);
    return text;
}

}  // namespace zol::hub
