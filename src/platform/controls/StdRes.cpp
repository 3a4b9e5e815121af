/*
 * Turns a picture name into a path among the pictures compiled into the program, loads it and
 * scales it to the size asked for. Both the automation object and the icon function go through
 * loadPicture, which registers the resources first.
 */
#include "platform/controls/StdRes.h"

#include <QFile>

// Outside any namespace: the resource initialiser is a global function, and
// the static library would otherwise drop it.
static void initStdResources()
{
    // The static local makes the registration run only once, on the first call, however many
    // pictures are loaded.
    static const bool done = [] {
        Q_INIT_RESOURCE(StdRes);
        return true;
    }();
    (void)done;
}

namespace zol {

namespace {

QString resourcePath(const QString& name)
{
    // Trimming and upper-casing make names match regardless of case, so " logo " and "Logo" both
    // look up LOGO.
    return QStringLiteral(":/zevevorud/") + name.trimmed().toUpper();
}

QPixmap loadPicture(const QString& name, const QSize& size)
{
    initStdResources();
    const QString path = resourcePath(name);
    if (name.trimmed().isEmpty() || !QFile::exists(path))
        return {};
    QPixmap pic(path);
    // An invalid or empty size keeps the stored size; width 0 by height 0 returns the picture
    // unscaled.
    if (pic.isNull() || !size.isValid() || size.isEmpty() || pic.size() == size)
        return pic;
    return pic.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

ResRequest::ResRequest()
{
    initStdResources();
}

QPixmap ResRequest::objGetPicture(const QString& name, long /*kind*/, long width, long height, bool /*flag*/) const
{
    return loadPicture(name, QSize(int(width), int(height)));
}

QIcon LoadStdResIcon(const QString& name, const QSize& size)
{
    const QPixmap pic = loadPicture(name, size);
    return pic.isNull() ? QIcon() : QIcon(pic);
}

}  // namespace zol
