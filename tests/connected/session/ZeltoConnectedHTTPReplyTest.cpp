#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connected/session/ZeltoConnectedHTTPReply.h"

namespace {

using Progress = ZeltoConnectedHTTPReply::Progress;

constexpr int64_t kLimit = 65536;
// What the reader lets a compressed body's raw bytes reach under kLimit.
constexpr qsizetype kRawLimit = kLimit + kLimit / 256 + 4096;

// A gzip answer without a length (read to the close) whose body is `deflate`
// after the gzip member's header, padded with `fill` to `bodySize` bytes.
QByteArray gzipToClose(const QByteArray& deflate, char fill, qsizetype bodySize)
{
    QByteArray body = QByteArray::fromHex("1f8b0800000000000003") + deflate;
    body += QByteArray(bodySize - body.size(), fill);
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n\r\n" + body;
}

// Empty stored blocks, each five bytes that inflate to nothing: a stream
// that stays valid while its raw bytes pass the cap.
QByteArray emptyStoredBlocks(qsizetype count)
{
    QByteArray blocks;
    for (qsizetype i = 0; i < count; ++i)
        blocks += QByteArray::fromHex("000000ffff");
    return blocks;
}

const char* name(Progress progress)
{
    switch (progress) {
    case Progress::reading:
        return "reading";
    case Progress::complete:
        return "complete";
    case Progress::refused:
        return "refused";
    case Progress::oversized:
        return "oversized";
    }
    return "?";
}

// How the reply ends when it arrives cut at `cuts`, by name.
std::string readInPieces(const QByteArray& reply, const std::vector<qsizetype>& cuts)
{
    ZeltoConnectedHTTPReply reader(kLimit, false);
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        reader.take(QByteArrayView(reply).sliced(from, cut - from));
        from = cut;
    }
    reader.take(QByteArrayView(reply).sliced(from));
    return name(reader.end());
}

// The outcome of a reply may not depend on where the connection cut its
// bytes, least of all around the raw cap of a compressed body that is also
// broken: read whole, in two pieces cut anywhere, and in pieces of a few
// sizes, it ends the same way.
TEST(ZeltoConnectedHTTPReply, TheOutcomeDoesNotDependOnWhereTheConnectionCutTheBytes)
{
    struct Case {
        const char* name;
        QByteArray reply;
        std::string expected;
    };
    const Case cases[] = {
        // A block type deflate does not have, right after the gzip header,
        // and bytes well past the raw cap: refused for what it holds.
        {"broken within the cap", gzipToClose(QByteArray::fromHex("07"), '\xa5', 69'975), "refused"},
        // Valid up to past the cap, broken only after it: too long.
        {"broken past the cap", gzipToClose(emptyStoredBlocks(kRawLimit / 5 + 2) + QByteArray::fromHex("07"), '\xa5', kRawLimit + 64),
         "oversized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype size = c.reply.size();
        ASSERT_GT(size, kRawLimit);
        EXPECT_EQ(readInPieces(c.reply, {}), c.expected);
        for (qsizetype cut = 1; cut < size; cut += 251)
            EXPECT_EQ(readInPieces(c.reply, {cut}), c.expected) << "cut at " << cut;
        const qsizetype head = c.reply.indexOf("\r\n\r\n") + 4;
        for (const qsizetype cut : {head, head + 10, head + 11, head + kRawLimit - 1, head + kRawLimit, head + kRawLimit + 1})
            EXPECT_EQ(readInPieces(c.reply, {cut}), c.expected) << "cut at " << cut;
        for (const qsizetype piece : {1, 7, 64, 4096}) {
            std::vector<qsizetype> cuts;
            for (qsizetype cut = piece; cut < size; cut += piece)
                cuts.push_back(cut);
            EXPECT_EQ(readInPieces(c.reply, cuts), c.expected) << "pieces of " << piece;
        }
    }
}

}  // namespace
