/*
 * Admits PDF bytes as a document with its own identity, a cleaned file name and a title. Both ways
 * in test the size and the header first, then have the PDF opened: the public constructor in this
 * process, received through the check it is given. Only then are the bytes wrapped in Admitted,
 * which the private constructor requires before it fills the fields. Any new way in must keep that
 * order.
 */
#include "connected/sale/wire/ZeltoConnectedDocument.h"

#include <QRegularExpression>

#include "connected/sale/wire/ZeltoConnectedDocumentCheck.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoText.h"

namespace {

ZeltoError unreadable()
{
    return ZeltoError::invalid(QString::fromUtf8(ZeltoConnectedDocument::kUnreadable));
}

// What is refused before any reader sees the data.
void checkShape(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > ZeltoConnectedDocument::kLargestPDF || !data.startsWith("%PDF-"))
        throw unreadable();
}

QString cleanFileName(const QString& proposed)
{
    // Judged by whole characters (\X), so a letter keeps its accents: a
    // run of characters that do not begin with a letter, a digit, a space,
    // ".", "_" or "-" becomes one "_".
    static const QRegularExpression character(QStringLiteral("\\X"));
    static const QRegularExpression safe(QStringLiteral("\\A[\\p{L}\\p{N} ._\\-]"));
    QString name;
    // Stays set through a run of refused characters, so "a//b" becomes "a_b", not "a__b".
    bool replacing = false;
    for (auto characters = character.globalMatch(proposed); characters.hasNext();) {
        const QString one = characters.next().captured();
        if (safe.match(one).hasMatch()) {
            name += one;
            replacing = false;
        } else if (!replacing) {
            name += QLatin1Char('_');
            replacing = true;
        }
    }
    // Trims white space and dots from both ends, so the name cannot begin with a dot and be hidden
    // on Unix.
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && (name.at(start).isSpace() || name.at(start) == QLatin1Char('.')))
        ++start;
    while (end > start && (name.at(end - 1).isSpace() || name.at(end - 1) == QLatin1Char('.')))
        --end;
    name = name.mid(start, end - start);
    // Cuts the last extension only: "nota.12.pdf" becomes "nota.12" before ".pdf" is added back.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    if (name.isEmpty())
        name = QStringLiteral("comprobante");
    // Shortening comes before the suffix, so a long name never loses ".pdf"; suggestedName relies
    // on those four characters.
    return ZeltoText::leadingCharacters(name, 120) + QStringLiteral(".pdf");
}

}  // namespace

ZeltoConnectedDocument::ZeltoConnectedDocument(QByteArray pdfData, const QString& proposedName, const QString& proposedTitle)
    : ZeltoConnectedDocument(
          [&] {
              // The checks must run before the bytes are moved out of pdfData.
              checkShape(pdfData);
              if (ZeltoConnectedDocumentCheck::pagesHere(pdfData) < 1)
                  throw unreadable();
              return Admitted{std::move(pdfData)};
          }(),
          proposedName, proposedTitle)
{
}

// The bytes and names are taken by value because the coroutine suspends, and references to a
// caller's temporaries could dangle when it resumes.
QCoro::Task<ZeltoConnectedDocument> ZeltoConnectedDocument::received(QByteArray pdfData, QString proposedName,
                                                                     QString proposedTitle,
                                                                     ZeltoConnectedDocumentCheck& check,
                                                                     ZeltoCancelToken cancel)
{
    checkShape(pdfData);
    auto opening = check.opens(pdfData, cancel);
    const bool opens = co_await opening;
    // Cancellation is tested before the answer, so a cancelled check is not reported as an
    // unreadable PDF.
    cancel.throwIfCancelled();
    if (!opens)
        throw unreadable();
    co_return ZeltoConnectedDocument(Admitted{std::move(pdfData)}, proposedName, proposedTitle);
}

// Only an empty title gets the default; one made of spaces is kept.
ZeltoConnectedDocument::ZeltoConnectedDocument(Admitted pdf, const QString& proposedName, const QString& proposedTitle)
    : id(QUuid::createUuid()), data(std::move(pdf.data)), fileName(cleanFileName(proposedName)),
      title(proposedTitle.isEmpty() ? QStringLiteral("Comprobante") : ZeltoText::leadingCharacters(proposedTitle, 200))
{
}
