#pragma once
// Where the session server listens: a local socket in a private per-user
// folder, and the server's state file beside it.

#include <QString>

namespace zol::hub {

// $ZOLHUB_SOCKET when set, else $XDG_RUNTIME_DIR/zolhub/hub.sock when
// XDG_RUNTIME_DIR is set, else /tmp/zolhub-<uid>/hub.sock.
QString DefaultSocketPath();

// The socket's folder must belong to this user and be closed to everyone
// else: the socket is the session's only door. Both return an error text,
// empty when the folder is fit. Prepare creates a missing folder (mode 0700);
// Check creates nothing, and a missing folder is an error. Both refuse a
// path longer than a local socket's address can hold.
QString PrepareSocketFolder(const QString& socketPath);
QString CheckSocketFolder(const QString& socketPath);

// The longest socket path, in bytes, that a local socket's address holds.
qsizetype MaxSocketPathBytes();
// Why the path cannot be a socket's (naming the path and the limit); empty
// when it can.
QString CheckSocketPathLength(const QString& socketPath);

// The state file of the server that listens on a socket: "state.json" in the
// socket's folder.
QString StateFilePath(const QString& socketPath);

}  // namespace zol::hub
