#pragma once
// A write handed straight to a connected socket's descriptor, past the Qt
// socket object that owns it: as much as the kernel takes at once, without
// waiting and without SIGPIPE.

#include <QByteArrayView>

namespace zol {

// The bytes sent; error is 0 when all went, else the errno that stopped the
// write (EAGAIN when the kernel took no more, EPIPE when the peer closed, ...).
qint64 SendNow(int fd, QByteArrayView bytes, int& error);

}  // namespace zol
