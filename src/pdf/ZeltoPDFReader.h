#pragma once

#include <memory>

#include <QByteArray>

class QPdfDocument;

// Qt's PDF reader over bytes in memory. Defined by the reader's part
// (pdf/system), which the PDF module, the test suites and the checking helper
// link; the program reaches it through ZeltoPDFSystem alone, so that it
// starts without Qt PDF.
namespace ZeltoPDFReader {

// The bytes handed to the reader, whatever it makes of them; the document
// reads its own copy for as long as it lives.
std::unique_ptr<QPdfDocument> load(const QByteArray& bytes);
// The pages the reader finds in `bytes`; 0 when it cannot open them
// unlocked.
int pages(const QByteArray& bytes);

}  // namespace ZeltoPDFReader
