#pragma once
// The family's window icons, fetched from its resource library by name.

#include <QPixmap>
#include <QString>
#include <QVariant>

namespace modZOLEXERequired {

// The picture of that name (the name taken as text; "_d" appended for the
// disabled form) at width x height; a null pixmap when the library has no
// such picture. When hWnd is not 0, that window's top-most owner also gets
// the library's small icon of that name. Never raises.
QPixmap GetStdResPicture(const QVariant& name, bool flag, long hWnd, long kind, bool disabled, long width,
                         long height);

// Gives the top-most owner of the loaded window with that handle the
// library's icon of that name at the system's small-icon size. Nothing
// happens when there is no such window or icon. Never raises.
void SetSmallIconFromStdRes(long hWnd, const QString& name);

}  // namespace modZOLEXERequired
