#include "connected/sale/wire/ZeltoConnectedDocumentCheck.h"

#include <QBuffer>
#include <QPdfDocument>

int ZeltoConnectedDocumentCheck::pagesHere(const QByteArray& pdf)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // A locked document stays in its error state (IncorrectPassword) until a
    // password is given; the register never has one.
    if (document.status() != QPdfDocument::Status::Ready || document.error() != QPdfDocument::Error::None)
        return 0;
    return std::max(document.pageCount(), 0);
}
