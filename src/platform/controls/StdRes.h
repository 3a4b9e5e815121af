#pragma once
// The family's resource library: window pictures and small icons by name.
// The pictures are compiled into the program; names compare without regard
// to case, as resource names did.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace zol {

// The library's automation object ("ZEVEvoRud.resrequest").
class ResRequest {
public:
    ResRequest();
    // The picture of that name at width x height pixels; a null pixmap when
    // the library has no such picture. Every picture here has one form, so
    // the kind and the flag choose nothing.
    QPixmap objGetPicture(const QString& name, long kind, long width, long height, bool flag) const;
};

// The library file's icon resource of that name at the given size; a null
// icon when there is none.
QIcon LoadStdResIcon(const QString& name, const QSize& size);

}  // namespace zol
