#pragma once

#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads an ESC/POS byte stream back into what a receipt printer would do
// with it: the commands the tickets use, the drawer kick no ticket may hold
// (ESC p), and the text rows between them. Anything else, or a command cut
// short, is refused with EscPosError, so a ticket that holds a stray command
// fails the test that decodes it.
class EscPosError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct EscPosItem {
    enum class Kind {
        initialise,      // ESC @
        printAreaWidth,  // GS W nL nH: value = dots
        codeTable,       // ESC t n: value = n
        fontA,           // ESC M 0
        justification,   // ESC a n: value = n
        emphasis,        // ESC E n: value = n
        row,             // text then LF: text = the row's bytes
        raster,          // GS v 0 m xL xH yL yH: value = bytes per row, rows, data
        cut,             // GS V m: value = m
        drawerKick,      // ESC p m t1 t2
    };
    Kind kind = Kind::row;
    int value = 0;
    int rows = 0;
    QByteArray bytes;
};

struct EscPosTicket {
    enum class CodePage { ascii, cp850, cp858 };

    std::vector<EscPosItem> items;

    // The text rows in order (blank rows and feed lines included), read in
    // the given code page.
    QStringList lines(CodePage codePage = CodePage::cp858) const;
    // Rows printed while emphasis was on.
    QStringList boldLines(CodePage codePage = CodePage::cp858) const;
    // The commands alone, rows left out.
    std::vector<EscPosItem> commands() const;
    int count(EscPosItem::Kind kind) const;
    const EscPosItem* first(EscPosItem::Kind kind) const;
    // Blank rows at the very end, before the cut.
    int trailingFeeds() const;
};

EscPosTicket decodeEscPos(const QByteArray& bytes);
// One byte of the code page as text.
QString decodeCodePage(uchar byte, EscPosTicket::CodePage codePage);

// The ticket's text rows without the spaces that align them.
inline QStringList printedRows(const QByteArray& bytes)
{
    QStringList rows;
    for (const QString& row : decodeEscPos(bytes).lines())
        rows << row.trimmed();
    return rows;
}
