#include "domain/ZeltoCSV.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "domain/ZeltoMoney.h"

namespace {

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

// Writes at `out` the UTF-8 of `text` with every double quote doubled (a
// quote byte never occurs inside a multi-byte sequence), byte for byte what
// QString::toUtf8 makes, and returns the end; at most 3 bytes a code unit.
char* writeEscapedUtf8(char* out, QStringView text)
{
    const qsizetype length = text.size();
    for (qsizetype at = 0; at < length; ++at) {
        const char16_t unit = text[at].unicode();
        if (unit < 0x80) {
            *out++ = char(unit);
            if (unit == u'"')
                *out++ = '"';
        } else if (unit < 0x800) {
            *out++ = char(0xC0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3F));
        } else if (!QChar::isSurrogate(unit)) {
            *out++ = char(0xE0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3F));
            *out++ = char(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && at + 1 < length && text[at + 1].isLowSurrogate()) {
            const char32_t point = QChar::surrogateToUcs4(unit, text[at + 1].unicode());
            *out++ = char(0xF0 | (point >> 18));
            *out++ = char(0x80 | ((point >> 12) & 0x3F));
            *out++ = char(0x80 | ((point >> 6) & 0x3F));
            *out++ = char(0x80 | (point & 0x3F));
            ++at;
        } else {
            // A lone surrogate: whatever Qt writes for it.
            const QByteArray replaced = text.sliced(at, 1).toUtf8();
            out = std::copy(replaced.begin(), replaced.end(), out);
        }
    }
    return out;
}

}  // namespace

QByteArray ZeltoCSV::file(const std::vector<QStringList>& rows)
{
    Writer writer;
    for (const QStringList& fields : rows) {
        writer.row();
        for (const QString& field : fields)
            writer.cell(field);
    }
    return writer.take();
}

QString ZeltoCSV::cell(const QString& field)
{
    Writer writer;
    writer.row();
    writer.cell(field);
    return QString::fromUtf8(writer.take().sliced(kByteOrderMark.size()));
}

ZeltoCSV::Writer::Writer(qsizetype expectedSize, Guard guard) : m_guard(guard)
{
    // The buffer is kept at its full size and written in place; `take` cuts
    // it to what was written.
    m_data.resize(std::max<qsizetype>(expectedSize, kByteOrderMark.size()));
    m_used = std::copy(kByteOrderMark.begin(), kByteOrderMark.end(), m_data.data()) - m_data.constData();
}

char* ZeltoCSV::Writer::room(qsizetype bytes)
{
    if (m_used + bytes > m_data.size())
        m_data.resize(std::max(2 * m_data.size(), m_used + bytes));
    return m_data.data() + m_used;
}

void ZeltoCSV::Writer::row()
{
    if (!m_firstRow) {
        char* out = room(2);
        *out++ = '\r';
        *out++ = '\n';
        m_used += 2;
    }
    m_firstRow = false;
    m_firstCell = true;
}

void ZeltoCSV::Writer::cell(QStringView field)
{
    // QChar::isSpace is what trimming strips: past it, a sign that a
    // spreadsheet reads as the start of a formula.
    qsizetype start = 0;
    while (start < field.size() && field[start].isSpace())
        ++start;
    const bool formula = (start < field.size()
                          && (field[start] == u'=' || field[start] == u'+' || field[start] == u'-'
                              || field[start] == u'@'))
                         || (m_guard == Guard::signsAndControls
                             && (field.startsWith(u'\t') || field.startsWith(u'\r')));
    // Room for the comma, both quotes, the apostrophe and the longest UTF-8
    // of the text.
    char* const begin = room(4 + 3 * field.size());
    char* out = begin;
    if (!m_firstCell)
        *out++ = ',';
    m_firstCell = false;
    *out++ = '"';
    // The apostrophe goes before the untrimmed text, leading spaces included.
    if (formula)
        *out++ = '\'';
    out = writeEscapedUtf8(out, field);
    *out++ = '"';
    m_used += out - begin;
}

void ZeltoCSV::Writer::bare(std::string_view digits)
{
    char* const begin = room(1 + qsizetype(digits.size()));
    char* out = begin;
    if (!m_firstCell)
        *out++ = ',';
    m_firstCell = false;
    out = std::copy(digits.begin(), digits.end(), out);
    m_used += out - begin;
}

void ZeltoCSV::Writer::cell(int64_t number)
{
    char digits[24];
    const char* end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    bare(std::string_view(digits, size_t(end - digits)));
}

void ZeltoCSV::Writer::amount(int64_t cents)
{
    const QByteArray digits = ZeltoMoney::input(cents).toLatin1();
    bare(std::string_view(digits.constData(), size_t(digits.size())));
}

QByteArray ZeltoCSV::Writer::take()
{
    m_data.truncate(m_used);
    m_used = 0;
    m_firstRow = true;
    m_firstCell = true;
    return std::exchange(m_data, QByteArray());
}
