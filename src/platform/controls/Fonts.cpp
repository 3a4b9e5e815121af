#include "platform/controls/Fonts.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace zol {

QFont DesignedFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(8.25);
    // The original's small sans font drew a little narrower than its metric
    // twin at this size; its captions were sized to the pixel.
    f.setStretch(kDesignedStretch);
    return f;
}

void InstallFonts()
{
    const QString sans = QStringLiteral("Liberation Sans");
    const QString mono = QStringLiteral("Liberation Mono");
    const QString serif = QStringLiteral("Liberation Serif");
    // The original's sans fonts all draw with Arial's metrics or close to
    // them; the monospaced and serif ones have metric twins of their own.
    for (const char* name : {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Arial", "Helvetica"})
        QFont::insertSubstitutions(QString::fromLatin1(name), {sans});
    for (const char* name : {"Courier New", "Courier"})
        QFont::insertSubstitutions(QString::fromLatin1(name), {mono});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"), {serif});

    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(DesignedFont());
}

}  // namespace zol
