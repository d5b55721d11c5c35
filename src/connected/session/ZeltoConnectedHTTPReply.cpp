/*
 * Parses one HTTP/1.x reply piece by piece with a state machine. take() appends to m_pending and
 * step() moves through the stages until bytes run out or an outcome is reached: nextLine() cuts
 * lines, finishHead() chooses how the body is framed, takeBody() cuts body bytes, and deliver()
 * counts them and passes them, through the Decoder if there is one, into m_body. Outcomes are set
 * by stop() and are final. The caller must report a closed connection with end(), because a body
 * with neither length nor chunks is complete only then.
 */
#include "connected/session/ZeltoConnectedHTTPReply.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include <QByteArrayList>

#include <zlib.h>

using Progress = ZeltoConnectedHTTPReply::Progress;

namespace {

// A chunk-size line with its extensions; nothing honest comes near it.
constexpr qsizetype kChunkLineLimit = 4096;

bool isTokenCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr() also finds the terminating zero of its string, so '\0' has to be ruled out first.
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Empty text is not a number, and a sign or space fails too, so a later conversion sees plain
// digits.
bool isDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The comma-separated codings of a header field, lower-cased, empty ones dropped.
QByteArrayList codings(const QByteArray& field)
{
    // For example "gzip, ,Identity" gives "gzip" and "identity".
    QByteArrayList list;
    for (const QByteArray& piece : field.split(',')) {
        const QByteArray coding = piece.trimmed().toLower();
        if (!coding.isEmpty())
            list.append(coding);
    }
    return list;
}

}  // namespace

// Inflates a gzip or zlib stream as it arrives. Several gzip members in a
// row are one body, as the format allows; anything else after the end of
// the stream is refused.
class ZeltoConnectedHTTPReply::Decoder {
public:
    // 15 is zlib's largest window and adding 32 makes it detect a gzip or zlib header by itself.
    // If this fails, feed() refuses any input.
    Decoder() { m_ready = inflateInit2(&m_stream, 15 + 32) == Z_OK; }
    ~Decoder()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    // A copy would share zlib's internal state, and inflateEnd() would then free it twice.
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // `limit` bounds the whole of `out`, including what it held before the call. The result is
    // `reading` even when the stream has ended; finished() tells whether it did.
    Progress feed(QByteArrayView input, QByteArray& out, int64_t limit)
    {
        if (!m_ready)
            return Progress::refused;
        if (input.isEmpty())
            return Progress::reading;
        m_sawInput = true;
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        m_stream.avail_in = uInt(input.size());
        for (;;) {
            // Input left after the end of a stream must begin another one: inflate() fails on it
            // if no valid header follows. With no input left, m_ended stays true, which finished()
            // relies on.
            if (m_ended) {
                if (m_stream.avail_in == 0)
                    break;
                inflateReset(&m_stream);
                m_ended = false;
            }
            m_stream.next_out = m_buffer.data();
            m_stream.avail_out = uInt(m_buffer.size());
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            const qsizetype produced = qsizetype(m_buffer.size() - m_stream.avail_out);
            if (produced > 0) {
                // The size is judged before appending, so a highly compressed input costs at most
                // one 64 KiB buffer beyond the limit.
                if (out.size() + produced > limit)
                    return Progress::oversized;
                out.append(reinterpret_cast<const char*>(m_buffer.data()), produced);
            }
            if (result == Z_STREAM_END) {
                m_ended = true;
                continue;
            }
            // Not an error in the data: zlib could make no progress, for instance because the
            // input ended exactly as the buffer was filled on the previous turn.
            if (result == Z_BUF_ERROR)
                break;
            if (result != Z_OK)
                return Progress::refused;
            // A full buffer may mean that zlib holds more output, so the loop stops here only when
            // the input is used up and room was left.
            if (m_stream.avail_in == 0 && m_stream.avail_out != 0)
                break;
        }
        return Progress::reading;
    }

    // A body that began a stream must have ended it: a cut-short stream is
    // not a shorter body.
    bool finished() const { return m_ready && (!m_sawInput || m_ended); }

private:
    // Zeroed, because inflateInit2() reads the allocator fields and null selects zlib's own.
    z_stream m_stream{};
    bool m_ready = false;
    bool m_sawInput = false;
    bool m_ended = false;
    std::vector<Bytef> m_buffer = std::vector<Bytef>(64 * 1024);
};

ZeltoConnectedHTTPReply::ZeltoConnectedHTTPReply(int64_t limit, bool bodiless) : m_limit(limit), m_bodiless(bodiless) {}

ZeltoConnectedHTTPReply::~ZeltoConnectedHTTPReply() = default;

Progress ZeltoConnectedHTTPReply::take(QByteArrayView bytes)
{
    if (m_outcome != Progress::reading)
        return m_outcome;
    if (!bytes.isEmpty())
        m_started = true;
    m_pending.append(bytes);
    return step();
}

Progress ZeltoConnectedHTTPReply::end()
{
    if (m_outcome != Progress::reading)
        return m_outcome;
    // step() has already delivered all that was pending, so only the compressed stream's end
    // remains to be checked. In the other stages something is still owed, such as 3 bytes when 7
    // of an announced 10 arrived, and the reply is refused.
    if (m_stage == Stage::bodyToClose)
        return complete();
    return stop(Progress::refused);
}

Progress ZeltoConnectedHTTPReply::stop(Progress outcome)
{
    m_outcome = outcome;
    m_stage = Stage::done;
    m_pending.clear();
    // A partial body is dropped, so body() cannot show it as if it were whole.
    if (outcome != Progress::complete)
        m_body.clear();
    return outcome;
}

Progress ZeltoConnectedHTTPReply::complete()
{
    if (m_decoder && !m_decoder->finished())
        return stop(Progress::refused);
    return stop(Progress::complete);
}

// With 100 bytes left under m_rawLimit and a piece of 150, the first 100 are delivered and the
// reply is then oversized, unless the decoder has already refused them.
Progress ZeltoConnectedHTTPReply::deliver(QByteArrayView raw)
{
    // The bytes within the cap are read first and the cap judged after
    // them, so that a body refused for what it holds is refused so however
    // the connection cut it, and one that passes the cap is oversized so.
    const QByteArrayView within = raw.first(qsizetype(std::min<int64_t>(m_rawLimit - m_rawBytes, raw.size())));
    // The count never passes m_rawLimit, which keeps the subtraction above from going negative.
    m_rawBytes += within.size();
    if (m_decoder) {
        // The decoder sees only the bytes still held in m_body, so those already handed on are
        // subtracted: with a limit of 1000 and 600 handed on, m_body may grow to 400.
        const Progress decoded = m_decoder->feed(within, m_body, m_limit - m_handedOn);
        if (decoded != Progress::reading)
            return stop(decoded);
    } else {
        // Without a coding the raw cap is the body's own.
        m_body.append(within);
    }
    if (within.size() < raw.size())
        return stop(Progress::oversized);
    return Progress::reading;
}

QByteArray ZeltoConnectedHTTPReply::takeDecoded()
{
    // Must be counted before m_body is emptied, or the cap on the decoded body would start afresh.
    m_handedOn += m_body.size();
    return std::exchange(m_body, QByteArray());
}

// With 10 bytes remaining and 4 pending it returns 4 and leaves 6 to come; with 15 pending it
// returns 10 and keeps 5 for the next stage.
QByteArray ZeltoConnectedHTTPReply::takeBody()
{
    const qsizetype n = qsizetype(std::min<int64_t>(m_remaining, m_pending.size()));
    m_remaining -= n;
    if (n == m_pending.size())
        return std::exchange(m_pending, QByteArray());
    QByteArray piece = m_pending.left(n);
    m_pending.remove(0, n);
    return piece;
}

// False means either that the line is incomplete or that it was too long and stop() has run.
// Callers therefore return m_outcome, which tells the two apart.
bool ZeltoConnectedHTTPReply::nextLine(QByteArray& line)
{
    // The trailers share the head's budget, and so do interim answers, because m_headBytes is not
    // reset between them. A long run of 1xx answers thus ends at kHeadLimit.
    const bool inHead = m_stage == Stage::statusLine || m_stage == Stage::headers || m_stage == Stage::trailers;
    const qsizetype newline = m_pending.indexOf('\n');
    const qsizetype length = newline < 0 ? m_pending.size() : newline + 1;
    // An unfinished line is measured too, so a peer that never sends a line end is refused.
    if (inHead ? m_headBytes + length > kHeadLimit : length > kChunkLineLimit) {
        stop(Progress::refused);
        return false;
    }
    if (newline < 0)
        return false;
    line = m_pending.left(newline);
    m_pending.remove(0, length);
    if (inHead)
        m_headBytes += length;
    // A line ended by a bare '\n' is accepted as well.
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

// One call may cross several stages, since a single piece can hold the head and the whole body. It
// returns when a stage lacks bytes or an outcome is set.
Progress ZeltoConnectedHTTPReply::step()
{
    QByteArray line;
    while (m_outcome == Progress::reading) {
        switch (m_stage) {
        case Stage::statusLine: {
            if (!nextLine(line))
                return m_outcome;
            // "HTTP/1.x 200 Reason": anything else is not an HTTP answer.
            if (line.size() < 12 || !line.startsWith("HTTP/1.") || (line.at(7) != '0' && line.at(7) != '1')
                || line.at(8) != ' ' || !isDigits(QByteArrayView(line).sliced(9, 3))
                || (line.size() > 12 && line.at(12) != ' '))
                return stop(Progress::refused);
            // In "HTTP/1.1 200 OK" the digits at positions 9 to 11 give 200. The reason may be
            // missing, as in "HTTP/1.1 200".
            m_status = line.mid(9, 3).toLongLong();
            // No upgrade was asked for.
            if (m_status < 100 || m_status > 599 || m_status == 101)
                return stop(Progress::refused);
            m_stage = Stage::headers;
            break;
        }
        case Stage::headers: {
            if (!nextLine(line))
                return m_outcome;
            if (line.isEmpty()) {
                finishHead();
                break;
            }
            // Refuses a line without a colon or with an empty name. A continuation line or a space
            // before the colon fails the token test.
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || !std::all_of(line.begin(), line.begin() + colon, isTokenCharacter))
                return stop(Progress::refused);
            const QByteArray name = line.left(colon).toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                // Fifteen digits always fit in 64 bits, so the conversion cannot overflow.
                if (!isDigits(value) || value.size() > 15)
                    return stop(Progress::refused);
                const int64_t length = value.toLongLong();
                // A repeated equal length is harmless; two different ones would leave the body's
                // end unclear.
                if (m_contentLength >= 0 && m_contentLength != length)
                    return stop(Progress::refused);
                m_contentLength = length;
            } else if (name == "transfer-encoding") {
                // Accepts "chunked" alone and only once: "gzip, chunked" or a second such field is
                // refused.
                const QList<QByteArray> list = codings(value);
                if (list != QByteArrayList{"chunked"} || m_chunked)
                    return stop(Progress::refused);
                m_chunked = true;
            } else if (name == "content-encoding") {
                // Repeated fields join into one list. The leading comma yields an empty piece,
                // which codings() drops.
                m_contentCoding += ',' + value;
            }
            break;
        }
        case Stage::lengthBody: {
            const QByteArray piece = takeBody();
            // m_remaining is above zero in this stage, so an empty piece means that no bytes are
            // pending.
            if (piece.isEmpty())
                return m_outcome;
            if (deliver(piece) != Progress::reading)
                return m_outcome;
            if (m_remaining == 0)
                return complete();
            break;
        }
        case Stage::chunkSize: {
            if (!nextLine(line))
                return m_outcome;
            // Extensions after the semicolon are ignored: "1A;x=y" is a chunk of 26 bytes. Fifteen
            // hex digits fit in 64 bits, and the digit check refuses forms such as "+1A" that the
            // conversion would accept.
            const qsizetype semicolon = line.indexOf(';');
            const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
            bool ok = false;
            const int64_t size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
            if (!ok || size < 0 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)); }))
                return stop(Progress::refused);
            m_remaining = size;
            m_stage = size == 0 ? Stage::trailers : Stage::chunkData;
            break;
        }
        case Stage::chunkData: {
            const QByteArray piece = takeBody();
            if (piece.isEmpty())
                return m_outcome;
            if (deliver(piece) != Progress::reading)
                return m_outcome;
            if (m_remaining == 0)
                m_stage = Stage::chunkEnd;
            break;
        }
        case Stage::chunkEnd:
            if (!nextLine(line))
                return m_outcome;
            // Data running past the announced chunk size shows up here and is refused.
            if (!line.isEmpty())
                return stop(Progress::refused);
            m_stage = Stage::chunkSize;
            break;
        case Stage::trailers:
            // Trailer fields are read up to the blank line and dropped.
            if (!nextLine(line))
                return m_outcome;
            if (line.isEmpty())
                return complete();
            break;
        case Stage::bodyToClose: {
            if (m_pending.isEmpty())
                return m_outcome;
            const QByteArray piece = std::exchange(m_pending, QByteArray());
            // The result can be ignored because the loop tests m_outcome. Only end() completes
            // this stage.
            deliver(piece);
            break;
        }
        case Stage::done:
            return m_outcome;
        }
    }
    return m_outcome;
}

Progress ZeltoConnectedHTTPReply::finishHead()
{
    if (m_status < 200) {
        // An interim answer: the real one follows on the same connection.
        m_contentLength = -1;
        m_chunked = false;
        m_contentCoding.clear();
        m_stage = Stage::statusLine;
        return Progress::reading;
    }
    // Set for the final answer only, so contentLength() does not report an interim one's.
    m_headRead = true;
    QByteArrayList coding = codings(m_contentCoding);
    coding.removeAll("identity");
    if (coding.size() > 1)
        return stop(Progress::refused);
    if (coding.size() == 1) {
        if (coding.front() != "gzip" && coding.front() != "x-gzip" && coding.front() != "deflate")
            return stop(Progress::refused);
        // Two caps now apply: m_limit to the decoded bytes and a slightly wider one to the
        // received bytes. For a limit of 12,000,000 the latter is 12,000,000 + 46,875 + 4,096 =
        // 12,050,971.
        m_decoder = std::make_unique<Decoder>();
    }
    // A compressed stream of an incompressible body is a little longer than
    // the body itself.
    m_rawLimit = m_decoder ? m_limit + m_limit / 256 + 4096 : m_limit;

    // Comes before the framing, as such an answer may announce a length that no body follows. A
    // decoder that saw no input counts as finished.
    if (m_bodiless || m_status == 204 || m_status == 304)
        return complete();
    if (m_chunked) {
        m_stage = Stage::chunkSize;
        return Progress::reading;
    }
    if (m_contentLength >= 0) {
        if (m_contentLength > m_rawLimit)
            return stop(Progress::oversized);
        // The lengthBody stage waits for at least one byte, so a zero length has to complete here.
        if (m_contentLength == 0)
            return complete();
        m_remaining = m_contentLength;
        m_stage = Stage::lengthBody;
        return Progress::reading;
    }
    m_stage = Stage::bodyToClose;
    return Progress::reading;
}
