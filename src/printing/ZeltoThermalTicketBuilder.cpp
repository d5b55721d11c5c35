/*
 * Lays text out in fixed-pitch rows and turns them into ESC/POS bytes. Text, key-value rows and
 * amounts are wrapped to the column count and reach the body through append, which sanitizes,
 * encodes and checks each row, while bold writes its command straight into the same body. The
 * finishing step leaves the body untouched and frames a copy of it with the printer setup, logo,
 * feed and cut, so it can be tried again with another logo. Widths are counted in Unicode scalars
 * throughout, which holds only because encoding gives one byte per scalar.
 */
#include "printing/ZeltoThermalTicketBuilder.h"

#include <string>
#include <unordered_map>

#include "domain/ZeltoError.h"
#include "printing/ZeltoThermalTicket.h"

namespace {

// The characters of bytes 80 to FF of IBM code page 858 (850 with the euro
// sign at D5), in byte order.
constexpr char32_t kCodePage858[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
constexpr char32_t kEuro = 0x20AC;
constexpr char32_t kDotlessI = 0x0131;
// The one byte where the two code pages differ: code page 850 prints a dotless i here, 858 the
// euro sign.
constexpr uint8_t kEuroByte = 0xD5;
constexpr char kUnprintable = '?';

// Reverse lookup from character to byte, built on the first call and shared afterwards. The byte
// is 0x80 plus the position in the array, so the euro at position 85 gets 0xD5.
const std::unordered_map<char32_t, uint8_t>& codePage858()
{
    static const std::unordered_map<char32_t, uint8_t> table = [] {
        std::unordered_map<char32_t, uint8_t> made;
        for (int i = 0; i < 128; ++i)
            made.emplace(kCodePage858[i], uint8_t(0x80 + i));
        return made;
    }();
    return table;
}

// U+FEFF is added by hand because Unicode does not class it as a space, yet it would take up a
// column.
bool isTrimmed(char32_t c)
{
    return QChar::isSpace(c) || c == 0xFEFF;
}

std::u32string trimmed(const std::u32string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::u32string trimmedEnd(std::u32string text)
{
    while (!text.empty() && isTrimmed(text.back()))
        text.pop_back();
    return text;
}

QString fromScalars(const std::u32string& text)
{
    return QString::fromStdU32String(text);
}

// Decomposes the character and drops its combining marks, so "é" becomes "e" plus an accent and
// prints as "e".
char asciiFallback(char32_t scalar)
{
    const std::u32string decomposed =
        QString::fromStdU32String(std::u32string(1, scalar)).normalized(QString::NormalizationForm_D).toStdU32String();
    std::u32string base;
    for (const char32_t c : decomposed) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
            && category != QChar::Mark_Enclosing)
            base.push_back(c);
    }
    // Only a single ASCII base counts. Returning several letters would break the rule of one byte
    // per scalar on which the column arithmetic rests.
    if (base.size() == 1 && base[0] < 0x80)
        return char(base[0]);
    return kUnprintable;
}

void appendCommand(QByteArray& bytes, std::initializer_list<uint8_t> command)
{
    for (const uint8_t byte : command)
        bytes.append(char(byte));
}

}  // namespace

const QString ZeltoThermalTicketBuilder::kTagline = QStringLiteral("Quembino, el Sistema Operativo de tu negocio");
const QString ZeltoThermalTicketBuilder::kVendorAddress = QStringLiteral("quembino.com");

ZeltoThermalTicketBuilder::ZeltoThermalTicketBuilder(const ZeltoThermalProfile& profile)
    : m_profile(profile), m_legacy(profile.isLegacy()), m_columns(profile.effectiveColumns())
{
}

void ZeltoThermalTicketBuilder::failSize()
{
    throw ZeltoError::invalid(
        QStringLiteral("El comprobante supera el largo permitido del ticket térmico. Puedes guardarlo como PDF."));
}

QString ZeltoThermalTicketBuilder::sanitize(const QString& text)
{
    // Composing first makes "e" plus a combining accent one scalar, which then counts as one
    // column and can be found in the code page table.
    std::u32string scalars = text.normalized(QString::NormalizationForm_C).toStdU32String();
    // Control characters left in the text would reach the printer as commands, ESC above all. Each
    // is replaced one for one, so the length stays the same, and the line feed stays because wrap
    // splits on it.
    for (char32_t& c : scalars)
        if ((c <= 0x1F && c != 0x0A) || (c >= 0x7F && c <= 0x9F))
            c = U' ';
    return fromScalars(scalars);
}

QByteArray ZeltoThermalTicketBuilder::encode(const QString& text) const
{
    QByteArray bytes;
    for (const char32_t scalar : text.toStdU32String()) {
        if (scalar < 0x80) {
            bytes.append(char(scalar));
            continue;
        }
        switch (m_profile.codePage) {
        case ZeltoThermalProfile::CodePage::ascii:
            bytes.append(asciiFallback(scalar));
            break;
        case ZeltoThermalProfile::CodePage::cp850:
            // The shared table is that of code page 858, so the two characters that differ in 850
            // are settled before the lookup. Without the euro case below, a euro would be found at
            // 0xD5 and print as a dotless i.
            if (scalar == kDotlessI) {
                bytes.append(char(kEuroByte));
                break;
            }
            if (scalar == kEuro) {
                bytes.append(kUnprintable);
                break;
            }
            [[fallthrough]];
        case ZeltoThermalProfile::CodePage::cp858: {
            const auto found = codePage858().find(scalar);
            bytes.append(found == codePage858().end() ? kUnprintable : char(found->second));
            break;
        }
        }
    }
    return bytes;
}

// Splits at line feeds, trims each piece and breaks it at spaces to the given width. Empty pieces
// are kept, so empty text gives one empty line and prints as a blank row.
QStringList ZeltoThermalTicketBuilder::wrap(const QString& text, int64_t columns)
{
    if (text.toUtf8().size() > kMaxTextBytes)
        failSize();
    // A width of at least 1 guarantees that the loop below moves forward.
    const size_t width = size_t(std::max<int64_t>(columns, 1));
    QStringList lines;
    const QStringList pieces = sanitize(text).split(u'\n', Qt::KeepEmptyParts);
    for (const QString& rawPiece : pieces) {
        const std::u32string piece = trimmed(rawPiece.toStdU32String());
        if (piece.size() <= width) {
            lines << fromScalars(piece);
            continue;
        }
        size_t start = 0;
        while (piece.size() - start > width) {
            // The last space that still fits, but not one so early that the
            // line would be mostly empty; otherwise a hard cut.
            size_t gap = start + width;
            // With 32 columns a break is accepted from offset 32 down to offset 10. Offset 32
            // itself counts because a word that fills the line exactly is followed by its space
            // there.
            const size_t lowest = start + width / 3;
            // One past the gap means that no space was found, and the piece is then cut at the
            // full width.
            size_t found = gap + 1;
            for (size_t at = gap + 1; at-- > lowest;)
                if (piece[at] == U' ') {
                    found = at;
                    break;
                }
            if (found <= gap)
                gap = found;
            lines << fromScalars(trimmedEnd(piece.substr(start, gap - start)));
            start = gap;
            // Skipping the spaces at the break lets the next line begin with a word.
            while (start < piece.size() && piece[start] == U' ')
                ++start;
        }
        if (start < piece.size())
            lines << fromScalars(piece.substr(start));
    }
    return lines;
}

// Expects a single row: sanitize keeps line feeds, while the row counter grows by one per call.
void ZeltoThermalTicketBuilder::append(const QString& line)
{
    const QByteArray row = encode(sanitize(line));
    // All limits are checked before anything is written. The byte count of the encoded row can be
    // compared with the columns because each scalar became one byte.
    if (row.size() > m_columns || m_body.size() + row.size() + 1 >= kMaxBodyBytes
        || (m_legacy && m_rows >= kMaxLegacyRows))
        failSize();
    m_body.append(row);
    m_body.append('\n');
    ++m_rows;
}

void ZeltoThermalTicketBuilder::text(const QString& text, bool centered)
{
    for (const QString& line : wrap(text, m_columns)) {
        const int64_t length = int64_t(line.toStdU32String().size());
        // Centring is done with leading spaces: 9 characters in 32 columns get (32 - 9) / 2 = 11,
        // and the odd space stays on the right.
        const int64_t indent = centered ? (m_columns - length) / 2 : 0;
        append(QString(qsizetype(std::max<int64_t>(indent, 0)), u' ') + line);
    }
}

void ZeltoThermalTicketBuilder::divider()
{
    text(QString(qsizetype(m_columns), u'-'));
}

// Puts two texts on one line, for example "$1,234.56" in 32 columns leaves 32 - 9 - 1 = 22 for the
// left text. The 1 taken off keeps a space between them.
void ZeltoThermalTicketBuilder::row(const QString& left, const QString& right)
{
    if (right.toUtf8().size() > kMaxTextBytes)
        failSize();
    QString rightText = sanitize(right);
    // The right text must stay on one row, so its line feeds become spaces.
    rightText.replace(u'\n', u' ');
    const int64_t rightLength = int64_t(rightText.toStdU32String().size());
    const int64_t leftWidth = m_columns - rightLength - 1;
    // Below 8 columns the left text would break into scraps, so both are printed as separate
    // paragraphs. In 32 columns this starts with a right text of 24 characters.
    if (leftWidth < 8) {
        text(left);
        text(rightText);
        return;
    }
    const QStringList lines = wrap(left, leftWidth);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        append(lines[i]);
    const QString last = lines.isEmpty() ? QString() : lines.last();
    const int64_t padding = m_columns - rightLength - int64_t(last.toStdU32String().size());
    append(last + QString(qsizetype(std::max<int64_t>(padding, 0)), u' ') + rightText);
}

// Inherits the range check of currency, which throws beyond ±10^12 cents.
void ZeltoThermalTicketBuilder::amount(const QString& label, int64_t cents)
{
    row(label, ZeltoThermalTicket::currency(cents));
}

// Does nothing on the legacy profile, so callers can switch bold without asking. The command
// bypasses append and therefore uses no columns.
void ZeltoThermalTicketBuilder::bold(bool on)
{
    if (m_legacy)
        return;
    if (m_body.size() > kMaxBodyBytes - 3)
        failSize();
    appendCommand(m_body, {0x1B, 0x45, uint8_t(on ? 1 : 0)});
}

QByteArray ZeltoThermalTicketBuilder::finish(const std::optional<QByteArray>& logo) const
{
    QByteArray ticket;
    // ESC @ resets the printer, so it has to precede every other setting.
    appendCommand(ticket, {0x1B, 0x40});
    if (m_profile.setPrintArea) {
        const int64_t dots = m_profile.printableDots();
        // GS W takes the width low byte first: 384 dots would go out as 128 and 1.
        appendCommand(ticket, {0x1D, 0x57, uint8_t(dots & 0xFF), uint8_t((dots >> 8) & 0xFF)});
    }
    if (m_profile.selectCodePage && m_profile.codePage != ZeltoThermalProfile::CodePage::ascii) {
        // The number a printer gives to a code page varies, so the profile's own index wins over
        // the usual 19 for 858 and 2 for 850.
        const int64_t index =
            m_profile.codePageIndex.value_or(m_profile.codePage == ZeltoThermalProfile::CodePage::cp858 ? 19 : 2);
        appendCommand(ticket, {0x1B, 0x74, uint8_t(index)});
    }
    if (!m_legacy) {
        // Selects font A and left alignment. Centred rows already carry their spaces, and
        // printer-side centring would shift them again.
        appendCommand(ticket, {0x1B, 0x4D, 0x00, 0x1B, 0x61, 0x00});
        if (logo) {
            // Throwing for an oversized logo lets a caller retry with another one or with none.
            if (m_body.size() + logo->size() > kMaxBodyBytes)
                failSize();
            ticket.append(*logo);
        }
    }
    ticket.append(m_body);
    // The feed comes before the cut so that the last rows move past the blade.
    ticket.append(QByteArray(qsizetype(m_profile.feedLines), '\n'));
    if (m_profile.cut != ZeltoThermalProfile::Cut::none)
        appendCommand(ticket, {0x1D, 0x56, uint8_t(m_profile.cut == ZeltoThermalProfile::Cut::full ? 0 : 1)});
    // Setup, feed and cut bytes are not counted by append, so the whole ticket is measured once
    // more, against a much smaller limit on the legacy profile.
    if (ticket.size() > (m_legacy ? kMaxLegacyTicketBytes : kMaxTicketBytes))
        failSize();
    return ticket;
}
