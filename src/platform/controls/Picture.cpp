#include "platform/controls/Picture.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace zol {

double ScreenLogicalDpi()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* s = QGuiApplication::primaryScreen())
            return s->logicalDotsPerInchY();
    return 96.0;
}

StdPicture::StdPicture(QImage bitmap, double dpi)
    : m_bitmap(std::move(bitmap)), m_dpi(dpi > 0 ? dpi : ScreenLogicalDpi())
{
}

long StdPicture::Width() const
{
    return std::lround(m_bitmap.width() * 2540.0 / m_dpi);
}

long StdPicture::Height() const
{
    return std::lround(m_bitmap.height() * 2540.0 / m_dpi);
}

bool StdPicture::SaveAsBitmap(const QString& path) const
{
    return !m_bitmap.isNull() && m_bitmap.save(path, "BMP");
}

}  // namespace zol
