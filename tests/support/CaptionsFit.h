#pragma once
// Whether a window's captions show whole with the fonts this machine has:
// the text of every visible label, button, option button, check box and
// status-bar panel against the room its control gives it.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>

#include "platform/controls/StatusBar.h"

namespace zoltest {

inline QStringList clippedCaptions(const QWidget& window)
{
    QStringList clipped;
    const auto note = [&](const QWidget* w, const QString& text, int needs, int has) {
        if (needs > has)
            clipped << QStringLiteral("%1 '%2' needs %3, has %4")
                           .arg(QString::fromLatin1(w->metaObject()->className()), text)
                           .arg(needs)
                           .arg(has);
    };
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText || !label->pixmap().isNull())
                continue;
            QString text = label->text();
            text.remove(QLatin1Char('&'));
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                              -label->margin());
            if (label->wordWrap()) {
                note(w, text, label->heightForWidth(label->width()), label->height());
            } else {
                const QFontMetrics fm(label->font());
                for (const QString& line : text.split(QLatin1Char('\n'))) {
                    note(w, line, fm.horizontalAdvance(line), room.width());
                }
                // A label one line high shows its first line; further lines
                // (a call tree's nesting) are cut as the design had them.
                note(w, text, fm.height(), room.height() + 1);
            }
        } else if (qobject_cast<const QRadioButton*>(w) || qobject_cast<const QCheckBox*>(w)) {
            const auto* b = static_cast<const QAbstractButton*>(w);
            if (!b->text().isEmpty())
                note(w, b->text(), b->sizeHint().width(), b->width());
        } else if (const auto* b = qobject_cast<const QPushButton*>(w)) {
            QString text = b->text();
            text.remove(QLatin1Char('&'));
            if (text.isEmpty())
                continue;
            const QFontMetrics fm(b->font());
            if (b->property("wordWrap").toBool()) {
                // Breaks between words: each word fits, and the lines fit
                // the height.
                const QRect room = b->rect().adjusted(3, 3, -3, -3);
                for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    note(w, word, fm.horizontalAdvance(word), room.width());
                note(w, text, fm.boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text).height(), room.height());
            } else {
                note(w, text, fm.horizontalAdvance(text) + 6, b->width());
            }
        } else if (const auto* p = qobject_cast<const zol::Panel*>(w)) {
            const QString text = p->DisplayText();
            if (!text.isEmpty())
                note(w, text, QFontMetrics(p->font()).horizontalAdvance(text), p->contentsRect().width());
        }
    }
    return clipped;
}

}  // namespace zoltest
