/*
 * Paints the standard button with its text removed, then draws the caption in the button's
 * contents area, centred, wrapped between words, with the "&" key underlined.
 */
#include "platform/controls/WrapButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace zol {

WrapButton::WrapButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setProperty("wordWrap", true);
}

void WrapButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // Clearing the text keeps the style from drawing the caption on one unwrapped line under the
    // wrapped one.
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    style()->drawItemText(&p, room, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, option.palette,
                          isEnabled(), caption, QPalette::ButtonText);
}

}  // namespace zol
