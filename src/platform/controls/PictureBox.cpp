/*
 * Converts between Windows colour values and QColor, and keeps a picture box's drawing in a
 * pixmap. TextOut paints into that pixmap, paintEvent copies it to the screen, and resizeImage
 * rebuilds it when SetWidth or SetHeight changes the size.
 */
#include "platform/controls/PictureBox.h"

#include <QPainter>

#include "platform/controls/Forms.h"

namespace zol {

QColor WindowsColor(long value)
{
    // A system colour (high bit set) has no fixed value: the window colour.
    if (value < 0 || value > 0xFFFFFF)
        return QColor(Qt::lightGray);
    // 0x0000FF gives pure red and 0xFF0000 pure blue.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

long WindowsColorValue(const QColor& color)
{
    // Alpha is dropped; WindowsColor(0x00FF00) converts back to 0x00FF00.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

PictureBox::PictureBox(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    // Creates the image at once, at least 1×1 pixels, so paintEvent has a pixmap even before the
    // box is sized.
    resizeImage();
}

void PictureBox::SetBackColor(long color)
{
    m_backColor = color;
    // Filling replaces everything drawn so far.
    m_image.fill(WindowsColor(color));
    update();
}

int PictureBox::Width() const { return PixelsToTwips(width()); }
int PictureBox::Height() const { return PixelsToTwips(height()); }

void PictureBox::SetWidth(int twips)
{
    // Negative twips are clamped to 0; the image is then regrown to the new size.
    resize(TwipsToPixels(qMax(0, twips)), height());
    resizeImage();
}

void PictureBox::SetHeight(int twips)
{
    resize(width(), TwipsToPixels(qMax(0, twips)));
    resizeImage();
}

void PictureBox::TextOut(int x, int y, const QString& text)
{
    QPainter p(&m_image);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    // drawText places the baseline at the point, so adding the font's ascent puts the top of the
    // text at y.
    p.drawText(QPoint(x, y + QFontMetrics(font()).ascent()), text);
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter(this).drawPixmap(0, 0, m_image);
}

void PictureBox::resizeImage()
{
    // The new pixmap is filled with the back colour and the old image is copied to its origin, so
    // growing leaves new room in the back colour and shrinking crops the right and bottom.
    QPixmap grown(qMax(1, width()), qMax(1, height()));
    grown.fill(WindowsColor(m_backColor));
    if (!m_image.isNull()) {
        QPainter p(&grown);
        p.drawPixmap(0, 0, m_image);
    }
    m_image = grown;
}

}  // namespace zol
