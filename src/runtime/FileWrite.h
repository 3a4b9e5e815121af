#pragma once
// Every file that the program and the stand-ins write whole goes through
// here. The bytes go to a temporary file beside the target with every write
// checked, reach the disk (fsync) and only then take the old file's place by
// a rename. Nothing is buffered where a failure could go unseen: a full disk
// or a file-size limit is reported, the old file stays whole and no
// temporary file is left behind.

#include <QByteArrayView>
#include <QString>

namespace zol {

enum class FileAccess {
    // A new file gets the usual permissions (0666 less the umask), a
    // replaced one keeps its own; a symbolic link is written through to
    // its target and stays a link.
    Usual,
    // Readable and writable by this user only, from the first byte on. A
    // symbolic link at the path is replaced, never written through.
    OwnerOnly,
};

// Writes bytes as the whole content of path. Empty when the file is written,
// else the system's reason ("No space left on device", "File too large",
// "Permission denied", ...); the caller names the file in what it reports.
// The folder is not created.
[[nodiscard]] QString WriteWholeFile(const QString& path, QByteArrayView bytes, FileAccess access = FileAccess::Usual);

// Makes a folder and the folders above it that are missing. Empty when the
// folder is there, else the system's reason for the first one that could
// not be made ("Permission denied", "Read-only file system", ...).
[[nodiscard]] QString MakeFolders(const QString& path);

}  // namespace zol
