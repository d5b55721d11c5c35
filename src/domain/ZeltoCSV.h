#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// The comma-separated files both editions export: UTF-8 with a byte order
// mark, every text cell in double quotes with inner quotes doubled, CR LF
// between lines and none after the last, and every text cell that a
// spreadsheet would read as a formula defused with an apostrophe. Numbers
// the program writes itself (counts, cents) go bare, so that a spreadsheet
// reads a negative stock as the number it is, never as text.
struct ZeltoCSV {
    // One field as a cell: always in double quotes, inner quotes doubled,
    // and an apostrophe after the opening quote when the field, past any
    // leading white space, starts with "=", "+", "-" or "@", or when it
    // starts with a tab or a carriage return.
    static QString cell(const QString& field);
    // A whole file of these cells: the byte order mark, then the rows with
    // their cells joined by commas, CR LF between rows and none after the
    // last one.
    static QByteArray file(const std::vector<QStringList>& rows);

    // The same file written cell by cell into one growing buffer, so that a
    // large export makes no string per cell or per line.
    class Writer {
    public:
        // What defuses a cell: a formula's first sign past leading white
        // space, and also a leading tab or carriage return; or the signs
        // alone, for a file whose format leaves those two bytes as typed.
        enum class Guard { signsAndControls, signsOnly };

        // `expectedSize` in bytes, a guess that spares regrowing.
        explicit Writer(qsizetype expectedSize = 0, Guard guard = Guard::signsAndControls);
        // Starts the next row.
        void row();
        void cell(QStringView field);
        // A whole number, bare: "-3".
        void cell(int64_t number);
        // An amount of cents as a bare decimal of two places: "-12.05".
        void amount(int64_t cents);
        // The file so far; the writer is left empty.
        QByteArray take();

    private:
        // Where at least `bytes` can be written past what is written.
        char* room(qsizetype bytes);
        // Writes `digits` (ASCII only, no quote or comma) as an unquoted cell.
        void bare(std::string_view digits);

        QByteArray m_data;
        qsizetype m_used = 0;
        Guard m_guard;
        bool m_firstRow = true;
        bool m_firstCell = true;
    };
};
