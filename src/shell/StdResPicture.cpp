/*
 * Fetches named pictures from the resource library through zol::ResRequest. When given a window
 * handle, it also sets the matching small icon on that window's top-level widget, which it finds
 * by searching the loaded forms for the handle.
 */
#include "shell/StdResPicture.h"

#include <QApplication>
#include <QStyle>

#include "platform/controls/Forms.h"
#include "platform/controls/StdRes.h"

namespace modZOLEXERequired {

QPixmap GetStdResPicture(const QVariant& name, bool flag, long hWnd, long kind, bool disabled, long width,
                         long height)
{
    QString picName = name.toString();
    if (disabled)
        picName += QStringLiteral("_d");
    const QPixmap pic = zol::ResRequest().objGetPicture(picName, kind, width, height, flag);
    if (hWnd != 0)
        SetSmallIconFromStdRes(hWnd, picName);
    return pic;
}

void SetSmallIconFromStdRes(long hWnd, const QString& name)
{
    QWidget* window = nullptr;
    // When several loaded forms report the same handle, the last one in Forms::All() is used. The
    // parent walk then climbs to the outermost widget.
    for (zol::FormBase* f : zol::Forms::All())
        if (f->hWnd() == hWnd)
            window = f;
    if (!window)
        return;
    while (window->parentWidget())
        window = window->parentWidget();
    const int size = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    const QIcon icon = zol::LoadStdResIcon(name, QSize(size, size));
    if (!icon.isNull())
        window->window()->setWindowIcon(icon);
}

}  // namespace modZOLEXERequired
