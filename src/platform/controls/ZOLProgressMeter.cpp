/*
 * Draws the meter and turns mouse input into Click and DblClick. paintEvent clamps the stored
 * value only for drawing, paints the caption, floods the left part, then paints the caption again
 * clipped to the flood in a contrasting colour. The press, release and double-click handlers share
 * m_pressed and m_inDoubleClick, so the release that ends a double click emits nothing.
 */
#include "platform/controls/ZOLProgressMeter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace zol {

namespace {

QColor fromWindowsColor(long c)
{
    // Example: 16711680 is 0xFF0000, which gives red 0, green 0, blue 255.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

}  // namespace

ZOLProgressMeter::ZOLProgressMeter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZOLProgressMeter"));
}

void ZOLProgressMeter::SetValue(int percent)
{
    if (percent == m_value)
        return;
    m_value = percent;
    update();
}

void ZOLProgressMeter::SetCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void ZOLProgressMeter::SetFloodColor(long color)
{
    m_floodColor = color;
    update();
}

void ZOLProgressMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Shrinking by one pixel keeps the outline drawn by drawRect inside the widget.
    const QRect all = rect().adjusted(0, 0, -1, -1);
    const int shown = std::clamp(m_value, 0, 100);
    // Integer division truncates: a 200-pixel-wide meter has an all.width() of 199, and at 50 per
    // cent the flood is 99 pixels.
    const QRect flood(all.left(), all.top(), all.width() * shown / 100, all.height());
    // Because the clamped value is used, a stored 150 is shown as "100%".
    const QString text = m_caption.isEmpty() ? QString::number(shown) + QLatin1Char('%') : m_caption;
    const QColor floodColor = fromWindowsColor(m_floodColor);

    p.fillRect(all, palette().base());
    p.setPen(palette().text().color());
    p.drawText(all, Qt::AlignCenter, text);
    // The caption is drawn again in the background colour where the flood
    // covers it, so it stays readable on both sides of the edge.
    p.save();
    p.setClipRect(flood);
    p.fillRect(flood, floodColor);
    p.setPen(floodColor.lightness() < 128 ? Qt::white : Qt::black);
    p.drawText(all, Qt::AlignCenter, text);
    p.restore();
    p.setPen(palette().dark().color());
    p.drawRect(all);
}

void ZOLProgressMeter::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms a click; any other button disarms it.
    m_pressed = event->button() == Qt::LeftButton;
}

void ZOLProgressMeter::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the widget cancels the click.
    const bool click = m_pressed && !m_inDoubleClick && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    m_inDoubleClick = false;
    if (click)
        emit Click();
}

void ZOLProgressMeter::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends a release after this event, and the flag stops that release from emitting Click.
    m_inDoubleClick = true;
    emit DblClick();
}

}  // namespace zol
