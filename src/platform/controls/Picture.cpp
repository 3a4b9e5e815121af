/*
 * Computes a picture's size in hundredths of a millimetre from its pixels and DPI, writes it out
 * as BMP, and supplies the default DPI from the primary screen.
 */
#include "platform/controls/Picture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "runtime/FileWrite.h"

namespace zol {

double ScreenLogicalDpi()
{
    // Without a GUI application there is no screen to ask, so the fixed 96 is returned.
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
    // 96 pixels at 96 dpi give 96 × 2540 / 96 = 2540, one inch.
    return std::lround(m_bitmap.width() * 2540.0 / m_dpi);
}

long StdPicture::Height() const
{
    return std::lround(m_bitmap.height() * 2540.0 / m_dpi);
}

QString StdPicture::SaveAsBitmap(const QString& path) const
{
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded in memory first, so the file is only touched after encoding has
    // succeeded.
    if (m_bitmap.isNull() || !m_bitmap.save(&buffer, "BMP"))
        return QStringLiteral("the picture is empty or cannot be made a bitmap");
    return WriteWholeFile(path, bmp);
}

}  // namespace zol
