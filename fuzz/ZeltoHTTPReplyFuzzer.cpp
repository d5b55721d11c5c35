// Feeds an HTTP reply to the reply reader whole and again split at points
// drawn from the input. Besides crashes and sanitizer reports it stops on
// two broken promises: the outcome depending on how the connection happened
// to cut the bytes, and a decoded body larger than the route's cap.
//
// Input: one byte of settings (bit 0: the answer to a HEAD request; bits
// 1-3: the body cap), one byte that seeds the split points, then the reply.

#include <cstdint>
#include <cstdlib>

#include "connected/session/ZeltoConnectedHTTPReply.h"

namespace {

constexpr int64_t kLimits[] = {0, 1, 16, 100, 4096, 65536, 1 << 20, 8 << 20};

struct Outcome {
    ZeltoConnectedHTTPReply::Progress beforeEnd;
    ZeltoConnectedHTTPReply::Progress afterEnd;
    int64_t status;
    QByteArray body;
};

// Reads `reply` in pieces whose lengths `nextCut` draws (0 means whole).
template <class Cut>
Outcome read(QByteArrayView reply, int64_t limit, bool bodiless, Cut&& nextCut)
{
    ZeltoConnectedHTTPReply reader(limit, bodiless);
    ZeltoConnectedHTTPReply::Progress progress = ZeltoConnectedHTTPReply::Progress::reading;
    while (!reply.isEmpty()) {
        const qsizetype cut = std::min<qsizetype>(nextCut(), reply.size());
        const qsizetype length = cut > 0 ? cut : reply.size();
        progress = reader.take(reply.first(length));
        if (reader.body().size() > limit)
            std::abort();
        reply = reply.sliced(length);
    }
    const ZeltoConnectedHTTPReply::Progress ended = reader.end();
    if (reader.body().size() > limit)
        std::abort();
    return {progress, ended, reader.status(), reader.body()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool bodiless = data[0] & 1;
    const int64_t limit = kLimits[(data[0] >> 1) & 7];
    uint32_t seed = data[1] | 0x100u;
    const QByteArrayView reply(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const Outcome whole = read(reply, limit, bodiless, [] { return 0; });
    const Outcome split = read(reply, limit, bodiless, [&] {
        // A small linear congruential sequence: pieces of 1 to 64 bytes.
        seed = seed * 1103515245u + 12345u;
        return qsizetype((seed >> 16) % 64 + 1);
    });
    const Outcome bytewise = read(reply, limit, bodiless, [] { return 1; });
    for (const Outcome* other : {&split, &bytewise}) {
        if (other->beforeEnd != whole.beforeEnd || other->afterEnd != whole.afterEnd)
            std::abort();
        if (whole.afterEnd == ZeltoConnectedHTTPReply::Progress::complete
            && (other->status != whole.status || other->body != whole.body))
            std::abort();
    }
    return 0;
}
