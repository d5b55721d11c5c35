#pragma once

#include <QByteArray>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QTemporaryDir>

// A PDF read back with the poppler tools and qpdf, as a person's viewer
// would see it: its pages, their sizes, their text and their pixels.
class PdfFile {
public:
    explicit PdfFile(const QByteArray& bytes);

    const QString& path() const { return m_path; }
    int pages() const;
    // In points, as the page box says.
    QSizeF pageSize(int page) const;
    // The page's text in reading order (pdftotext -layout), pages from 1.
    QString text(int page) const;
    // The text of every page.
    QString text() const;
    // Where a word's box starts on the page, from the top-left corner, in
    // points; (-1, -1) when the word is not there.
    QPointF wordTopLeft(int page, const QString& word) const;
    // Pixels darker than mid-grey within `box` (points, from the top-left
    // corner) when the page is drawn at 72 dpi.
    int darkPixels(int page, const QRect& box) const;
    // qpdf --check finds nothing wrong.
    bool passesCheck() const;

private:
    QTemporaryDir m_folder;
    QString m_path;
};

// A well-formed PDF whose page tree lists itself as its own kid (/Kids
// [2 0 R] in object 2): Qt's PDF reader never finishes loading it.
QByteArray selfListingPDF();

// Runs a tool and returns what it wrote to its standard output; empty when
// it failed.
QByteArray runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

// A PDF of exactly `size` bytes with `pages` blank pages (none or one), its
// length made up by a page content stream of spaces, its cross-reference
// table exact.
QByteArray paddedPDF(qsizetype size, int pages = 1);
