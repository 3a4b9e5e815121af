#pragma once
// The picture object: a bitmap that reports its size in hundredths of a
// millimetre (pixels x 2540 / the logical DPI it was taken at), as the
// platform's picture did. Pictures are shared: a null pointer is "Nothing".

#include <QImage>
#include <QString>
#include <memory>

namespace zol {

class StdPicture {
public:
    // dpi: the logical dots per inch of the screen the bitmap came from;
    // 0 takes the primary screen's (96 without a screen).
    explicit StdPicture(QImage bitmap, double dpi = 0);

    const QImage& Bitmap() const { return m_bitmap; }
    // Hundredths of a millimetre, rounded to whole numbers.
    long Width() const;
    long Height() const;
    double Dpi() const { return m_dpi; }

    // Writes the picture as a Windows bitmap (BMP) file, whole or not at
    // all; empty when written, else the reason.
    [[nodiscard]] QString SaveAsBitmap(const QString& path) const;

private:
    QImage m_bitmap;
    double m_dpi;
};

using Picture = std::shared_ptr<const StdPicture>;

// The logical dots per inch of the primary screen (96 without one).
double ScreenLogicalDpi();

}  // namespace zol
