#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QByteArrayView>

// Reads one HTTP/1.1 reply as its bytes come off the connection: the status
// line (interim 1xx answers skipped), the header fields, the body's framing
// (a length, chunks or the end of the connection) and its content coding
// (gzip or deflate). Whatever it cannot read exactly is refused, and the body
// is refused the moment its decoded bytes would pass `limit`, so a small
// compressed reply cannot inflate past the route's cap.
class ZeltoConnectedHTTPReply {
public:
    enum class Progress { reading, complete, refused, oversized };

    // Status line and header fields together; a longer head is refused.
    static constexpr int64_t kHeadLimit = 64 * 1024;

    // `bodiless`: the answer to a HEAD request, which has no body whatever
    // its header fields announce.
    ZeltoConnectedHTTPReply(int64_t limit, bool bodiless);
    ~ZeltoConnectedHTTPReply();
    ZeltoConnectedHTTPReply(const ZeltoConnectedHTTPReply&) = delete;
    ZeltoConnectedHTTPReply& operator=(const ZeltoConnectedHTTPReply&) = delete;

    // Takes the next bytes of the connection. Once the reply is complete,
    // refused or oversized, further bytes change nothing.
    Progress take(QByteArrayView bytes);
    // The peer closed the connection: complete only when that is how the
    // body ends and everything before it was whole.
    Progress end();

    // Some byte of a reply arrived.
    bool started() const { return m_started; }
    // The final status (0 until its line has been read).
    int64_t status() const { return m_status; }
    // The decoded body; whole only once complete, less what takeDecoded()
    // has handed on.
    const QByteArray& body() const { return m_body; }

    // The final answer's head has been read (its status and framing known).
    bool headRead() const { return m_headRead; }
    // The length its head announced, -1 when none was.
    int64_t contentLength() const { return m_headRead ? m_contentLength : -1; }
    // For a body streamed on as it arrives: the decoded bytes held so far,
    // which leave the reply; the cap still counts every byte of the body.
    QByteArray takeDecoded();

private:
    enum class Stage { statusLine, headers, lengthBody, chunkSize, chunkData, chunkEnd, trailers, bodyToClose, done };
    class Decoder;

    Progress step();
    Progress finishHead();
    Progress deliver(QByteArrayView raw);
    Progress complete();
    Progress stop(Progress outcome);
    // Up to the rest of the current length or chunk from what has arrived.
    QByteArray takeBody();
    // One line of the head, without its line end; false while incomplete.
    bool nextLine(QByteArray& line);

    int64_t m_limit;
    bool m_bodiless;
    bool m_started = false;
    bool m_headRead = false;
    int64_t m_handedOn = 0;
    Stage m_stage = Stage::statusLine;
    Progress m_outcome = Progress::reading;
    QByteArray m_pending;
    int64_t m_headBytes = 0;
    int64_t m_status = 0;
    int64_t m_contentLength = -1;
    bool m_chunked = false;
    QByteArray m_contentCoding;
    int64_t m_remaining = 0;
    int64_t m_rawBytes = 0;
    int64_t m_rawLimit = 0;
    std::unique_ptr<Decoder> m_decoder;
    QByteArray m_body;
};
