#include "pdf/ZeltoPDFReader.h"

#include <algorithm>

#include <QBuffer>
#include <QPdfDocument>

namespace ZeltoPDFReader {

std::unique_ptr<QPdfDocument> load(const QByteArray& bytes)
{
    auto document = std::make_unique<QPdfDocument>();
    auto* buffer = new QBuffer(document.get());
    buffer->setData(bytes);
    if (buffer->open(QIODevice::ReadOnly))
        document->load(buffer);
    return document;
}

int pages(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // A locked document stays in its error state (IncorrectPassword) until a
    // password is given; the register never has one.
    if (document.status() != QPdfDocument::Status::Ready || document.error() != QPdfDocument::Error::None)
        return 0;
    return std::max(document.pageCount(), 0);
}

}  // namespace ZeltoPDFReader
