/*
 * Walks the stream once: text gathers until a line feed turns it into a row, and each ESC or GS
 * command becomes an item of its own, so the ticket's items keep the stream's order. Rows hold raw
 * bytes, and a code page is applied only when lines() or boldLines() reads them, so one decoded
 * ticket can be read in several. The other queries scan that same list. Input that is refused
 * throws, which leaves the caller no partial ticket.
 */
#include "support/EscPosDecoder.h"

namespace {

// Bytes 80 to FF of IBM code page 850, as its published table reads them.
const QString kCodePage850Upper = QStringLiteral(
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"
    "ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0");

// A cursor that moves forward only and throws at the end of the data. It keeps a reference, so the
// byte array must outlive it.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_at >= m_bytes.size(); }
    uchar next()
    {
        if (atEnd())
            throw EscPosError("command cut short");
        return uchar(m_bytes[m_at++]);
    }
    QByteArray take(qsizetype count)
    {
        // mid() would quietly return fewer bytes, so the length is checked first.
        if (m_at + count > m_bytes.size())
            throw EscPosError("raster cut short");
        const QByteArray part = m_bytes.mid(m_at, count);
        m_at += count;
        return part;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
};

QString rowText(const EscPosItem& item, EscPosTicket::CodePage codePage)
{
    QString line;
    for (const char byte : item.bytes)
        line += decodeCodePage(uchar(byte), codePage);
    return line;
}

EscPosItem command(EscPosItem::Kind kind, int value = 0)
{
    EscPosItem item;
    item.kind = kind;
    item.value = value;
    return item;
}

}  // namespace

QString decodeCodePage(uchar byte, EscPosTicket::CodePage codePage)
{
    // ASCII mode also maps bytes from 0x80 up straight to the character of the same number,
    // without the table.
    if (byte < 0x80 || codePage == EscPosTicket::CodePage::ascii)
        return QString(QChar(byte));
    if (byte == 0xD5 && codePage == EscPosTicket::CodePage::cp858)
        return QStringLiteral("€");
    // The table starts at byte 0x80, so 0xA4 reads entry 36.
    return QString(kCodePage850Upper[byte - 0x80]);
}

EscPosTicket decodeEscPos(const QByteArray& bytes)
{
    EscPosTicket ticket;
    Reader reader(bytes);
    QByteArray text;
    while (!reader.atEnd()) {
        const uchar byte = reader.next();
        // A line feed with no text before it still adds a row, an empty one, which trailingFeeds()
        // counts.
        if (byte == '\n') {
            EscPosItem row;
            row.bytes = text;
            ticket.items.push_back(row);
            text.clear();
            continue;
        }
        if (byte != 0x1B && byte != 0x1D) {
            if (byte < 0x20)
                throw EscPosError("control byte inside text");
            text.append(char(byte));
            continue;
        }
        // Commands are accepted only at the start of a row, so emphasis cannot change inside one;
        // boldLines() relies on this to judge a row as a whole.
        if (!text.isEmpty())
            throw EscPosError("command in the middle of a row");
        const uchar code = reader.next();
        using Kind = EscPosItem::Kind;
        if (byte == 0x1B) {
            switch (code) {
            case '@':
                ticket.items.push_back(command(Kind::initialise));
                break;
            case 't':
                ticket.items.push_back(command(Kind::codeTable, reader.next()));
                break;
            case 'M': {
                const uchar font = reader.next();
                if (font != 0)
                    throw EscPosError("unexpected font");
                ticket.items.push_back(command(Kind::fontA));
                break;
            }
            case 'a':
                ticket.items.push_back(command(Kind::justification, reader.next()));
                break;
            case 'E':
                ticket.items.push_back(command(Kind::emphasis, reader.next()));
                break;
            case 'p': {
                EscPosItem kick = command(Kind::drawerKick, reader.next());
                kick.bytes = reader.take(2);
                ticket.items.push_back(kick);
                break;
            }
            default:
                throw EscPosError("unknown ESC command");
            }
            continue;
        }
        switch (code) {
        case 'W': {
            // Low byte first: 0x40 then 0x02 gives 64 + 512 = 576 dots.
            const int low = reader.next();
            const int high = reader.next();
            ticket.items.push_back(command(Kind::printAreaWidth, low | (high << 8)));
            break;
        }
        case 'V':
            ticket.items.push_back(command(Kind::cut, reader.next()));
            break;
        case 'v': {
            if (reader.next() != '0' || reader.next() != 0)
                throw EscPosError("unexpected raster mode");
            const int width = reader.next() | (reader.next() << 8);
            const int rows = reader.next() | (reader.next() << 8);
            EscPosItem raster = command(Kind::raster, width);
            raster.rows = rows;
            // Widened before multiplying, since the product of two 16-bit sizes can overflow an
            // int, as 65535 × 65535 does.
            raster.bytes = reader.take(qsizetype(width) * rows);
            ticket.items.push_back(raster);
            break;
        }
        default:
            throw EscPosError("unknown GS command");
        }
    }
    // The last row must be closed by a line feed, or its text would be dropped without notice.
    if (!text.isEmpty())
        throw EscPosError("text after the last line feed");
    return ticket;
}

QStringList EscPosTicket::lines(CodePage codePage) const
{
    QStringList found;
    for (const EscPosItem& item : items) {
        if (item.kind == EscPosItem::Kind::row)
            found << rowText(item, codePage);
    }
    return found;
}

QStringList EscPosTicket::boldLines(CodePage codePage) const
{
    QStringList found;
    bool bold = false;
    for (const EscPosItem& item : items) {
        // The state holds until the next emphasis command, across rows and other commands.
        if (item.kind == EscPosItem::Kind::emphasis)
            bold = item.value != 0;
        if (item.kind == EscPosItem::Kind::row && bold)
            found << rowText(item, codePage);
    }
    return found;
}

std::vector<EscPosItem> EscPosTicket::commands() const
{
    std::vector<EscPosItem> found;
    for (const EscPosItem& item : items)
        if (item.kind != EscPosItem::Kind::row)
            found.push_back(item);
    return found;
}

int EscPosTicket::count(EscPosItem::Kind kind) const
{
    return int(std::count_if(items.begin(), items.end(), [&](const EscPosItem& item) { return item.kind == kind; }));
}

// The result points into items, so it holds only while that list is unchanged; it is null when the
// kind is absent.
const EscPosItem* EscPosTicket::first(EscPosItem::Kind kind) const
{
    for (const EscPosItem& item : items)
        if (item.kind == kind)
            return &item;
    return nullptr;
}

// Counts back from the end, passing over cuts; a row with text or another command stops it. Rows
// “A”, empty, empty, then a cut give 2.
int EscPosTicket::trailingFeeds() const
{
    int feeds = 0;
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (item->kind == EscPosItem::Kind::cut)
            continue;
        if (item->kind != EscPosItem::Kind::row || !item->bytes.isEmpty())
            break;
        ++feeds;
    }
    return feeds;
}
