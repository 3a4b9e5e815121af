// Feeds arbitrary bytes to the frame reader in pieces whose sizes come from
// the input itself, and checks what every path must hold: a frame that comes
// out encodes back to the same bytes, and a broken stream stays broken.

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "protocol/WireCodec.h"

using namespace zol::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the cap and the piece size.
    const qint64 cap = 16 + (data[0] & 0x0F) * 4096;
    const size_t piece = 1 + (data[0] >> 4);
    FrameReader reader(cap);
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    for (size_t at = 0; at < n; at += piece) {
        const bool ok = reader.feed(QByteArrayView(bytes + at, qsizetype(std::min(piece, n - at))));
        if (ok == reader.failed())
            std::abort();
        while (reader.hasFrame()) {
            const Frame f = reader.takeFrame();
            Seal seal;
            seal.wrap = f.wrapped;
            seal.beginSentinel = f.beginSentinel;
            seal.endSentinel = f.endSentinel;
            const QByteArray again = EncodeFrame(f.kind, f.fields, seal, cap, 1, 2);
            FrameReader check(cap);
            if (!check.feed(again) || !check.hasFrame() || check.takeFrame().fields != f.fields)
                std::abort();
            VerifyTag(f, QByteArray("k\x1F" "k"));
        }
    }
    if (reader.failed() && reader.feed(QByteArrayView("ZW", 2)))
        std::abort();
    return 0;
}
