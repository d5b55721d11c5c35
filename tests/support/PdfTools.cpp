/*
 * Reads PDFs back through command-line tools and builds small PDFs byte by byte. PdfFile writes
 * its bytes to a temporary folder once, and its methods then run a tool on that file through
 * runTool() and parse the output or the picture it leaves. The two builders note each object's
 * offset as they append it, so that the cross-reference table matches the bytes.
 */
#include "support/PdfTools.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

QByteArray runTool(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(program, arguments);
    // Also false when the tool could not be started, so a missing tool gives -1 and no output, as
    // a timeout does.
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    // A tool that ends by itself with a nonzero code still has its output returned; exitCode is
    // how the caller can tell.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

QByteArray selfListingPDF()
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (const QByteArray& body : {QByteArray("<< /Type /Catalog /Pages 2 0 R >>"),
                                   QByteArray("<< /Type /Pages /Kids [2 0 R] /Count 1 >>")}) {
        // Noted before the object is appended. The header is 9 bytes and object 1 takes 49, so the
        // offsets are 9 and 58; the first is written as 0000000009, since a table entry has a
        // fixed width of 20 bytes.
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 3\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    return pdf + "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
}

PdfFile::PdfFile(const QByteArray& bytes) : m_path(m_folder.filePath(QStringLiteral("document.pdf")))
{
    // The file is closed when the constructor ends, so its bytes are on disk before a tool opens
    // it.
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

int PdfFile::pages() const
{
    // qpdf also counts a document without pages, which poppler refuses.
    int exitCode = -1;
    const QByteArray count = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), m_path}, &exitCode);
    bool ok = false;
    const int pages = count.trimmed().toInt(&ok);
    // Both tests are needed: a failed run may print nothing, and -1 keeps that apart from a
    // document of 0 pages.
    return exitCode == 0 && ok ? pages : -1;
}

QSizeF PdfFile::pageSize(int page) const
{
    const QString info = QString::fromUtf8(runTool(
        QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                    QString::number(page), m_path}));
    // A line such as "Page 1 size: 612 x 792 pts" gives 612 by 792. Without a match the result is
    // an invalid QSizeF.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Page\\s+%1 size:\\s+([0-9.]+) x ([0-9.]+) pts").arg(page)).match(info);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toDouble(), match.captured(2).toDouble()};
}

namespace {

// Ligatures the fonts set ("ﬁ") read back as their letters.
QString readable(const QByteArray& text)
{
    // This form folds other characters too, such as a no-break space into a plain one, so expected
    // text must be written that way.
    return QString::fromUtf8(text).normalized(QString::NormalizationForm_KC);
}

}  // namespace

QString PdfFile::text(int page) const
{
    return readable(runTool(QStringLiteral("pdftotext"),
                            {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                             QStringLiteral("-l"), QString::number(page), m_path, QStringLiteral("-")}));
}

QString PdfFile::text() const
{
    return readable(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_path, QStringLiteral("-")}));
}

QPointF PdfFile::wordTopLeft(int page, const QString& word) const
{
    const QString boxes = QString::fromUtf8(runTool(
        QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                      QStringLiteral("-l"), QString::number(page), m_path, QStringLiteral("-")}));
    // The tool writes its words as markup, so the word is escaped first for that and then for the
    // pattern: "A&B" is sought as "A&amp;B". Each word has its own element, so a phrase with
    // spaces finds nothing, and a repeated word gives its first place.
    const QRegularExpression pattern(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">%1</word>")
            .arg(QRegularExpression::escape(word.toHtmlEscaped())));
    const QRegularExpressionMatch match = pattern.match(boxes);
    if (!match.hasMatch())
        return {-1, -1};
    return {match.captured(1).toDouble(), match.captured(2).toDouble()};
}

int PdfFile::darkPixels(int page, const QRect& box) const
{
    const QString prefix = m_folder.filePath(QStringLiteral("page"));
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
                                         QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
                                         QStringLiteral("-l"), QString::number(page), m_path, prefix});
    // With -singlefile the name has no page number. At 72 dpi a pixel is a point, so the box needs
    // no scaling.
    const QImage image(prefix + QStringLiteral(".pgm"));
    int dark = 0;
    // The box is clipped to the page, and a picture that did not load has height 0 and counts 0.
    // QRect's bottom and right are inclusive: a box 5 wide and 3 high covers 15 pixels.
    for (int y = std::max(box.top(), 0); y <= std::min(box.bottom(), image.height() - 1); ++y)
        for (int x = std::max(box.left(), 0); x <= std::min(box.right(), image.width() - 1); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

bool PdfFile::passesCheck() const
{
    int exitCode = -1;
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), m_path}, &exitCode);
    return exitCode == 0;
}

QByteArray paddedPDF(qsizetype size, int pages)
{
    const auto build = [pages](qsizetype padding) {
        QByteArray pdf = "%PDF-1.4\n";
        QList<qsizetype> offsets;
        const auto object = [&](const QByteArray& body) {
            offsets.append(pdf.size());
            pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
        };
        // The bodies refer to each other by number, so the order of these four calls is fixed.
        // Without pages, object 3 stays in the file but no page tree lists it.
        object("<< /Type /Catalog /Pages 2 0 R >>");
        object(pages > 0 ? "<< /Type /Pages /Kids [3 0 R] /Count 1 >>" : "<< /Type /Pages /Kids [] /Count 0 >>");
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
        object("<< /Length " + QByteArray::number(padding) + " >>\nstream\n" + QByteArray(padding, ' ')
               + "\nendstream");
        const qsizetype xref = pdf.size();
        pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (const qsizetype offset : offsets)
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
            + QByteArray::number(xref) + "\n%%EOF\n";
        return pdf;
    };
    qsizetype padding = 0;
    QByteArray pdf = build(padding);
    // The length's own digits grow with it: settle in a few rounds.
    for (int round = 0; round < 4 && pdf.size() != size; ++round) {
        // With one page the file is 414 bytes before padding, the least that can be asked for. For
        // 2000, the first round pads 1586 and gets 2004, as the length and the startxref offset
        // grew by 4 digits; the second takes 4 off and lands on 2000.
        padding += size - pdf.size();
        pdf = build(padding);
    }
    return pdf;
}
