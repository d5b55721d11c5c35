// The helper in which the program lets Qt's PDF reader try a document from
// outside (ZeltoConnectedDocumentCheckProcess): it reads the document from
// its standard input and writes the number of pages the reader opens it with
// (0 when it does not open unlocked). A crafted document may keep it busy
// until the program kills it, which is why it runs apart.

#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include <QByteArray>

#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "pdf/ZeltoPDFReader.h"

int main()
{
    QByteArray pdf;
    char chunk[1 << 16];
    while (pdf.size() <= ZeltoConnectedDocument::kLargestPDF) {
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        pdf.append(chunk, qsizetype(count));
    }
    if (pdf.size() > ZeltoConnectedDocument::kLargestPDF)
        return 1;
    std::printf("%d\n", ZeltoPDFReader::pages(pdf));
    return 0;
}
