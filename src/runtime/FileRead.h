#pragma once
// Every file that the program and the stand-ins read whole comes through
// here. Only a plain file is read, and only up to a bound that the caller
// chooses for what the file holds: a device that never ends (/dev/zero), a
// FIFO that nobody writes or a file of gigabytes is refused with a reason
// instead of being read until memory runs out or blocking for good.

#include <QByteArray>
#include <QString>

namespace zol {

// Reads the whole of path into bytes, at most maxBytes of it. Empty when the
// file was read, else the reason, for the caller to put beside the file's
// name: the system's reason ("No such file or directory", "Permission
// denied", ...), "it is not a plain file" or "it is larger than N bytes".
// bytes is left empty on failure.
[[nodiscard]] QString ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& bytes);

}  // namespace zol
