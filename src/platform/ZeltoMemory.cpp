#include "platform/ZeltoMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

#include <QStringDecoder>

#include "platform/JsonStreamReader.h"

namespace ZeltoMemory {

void keepFreedMemoryForReuse()
{
    // Blocks up to 32 MiB (glibc's own ceiling) come from the heap, and the
    // heap is trimmed only past 512 MiB of free space at its top. Larger
    // blocks (a document with photos is over 100 MiB, and SQLite copies it
    // once more while writing) come from the heap too instead of a fresh
    // mapping per block; glibc still maps memory when the heap cannot grow.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_MAX, 0);
}

void handBackFreedMemory()
{
    // The reader's spare copy would keep the last document's size in use
    // on this thread whatever is trimmed.
    JsonStreamReader::releaseSpareWorkspace();
    malloc_trim(0);
}

void preferLargePages(void* data, size_t size)
{
    // Only the large pages wholly inside the block: its edges may share a
    // page with other blocks.
    constexpr uintptr_t kLargePage = 2 * 1024 * 1024;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

QString textFromUtf8(std::string_view utf8)
{
    // A shorter text, under 4 MiB in UTF-16, may fill no large page.
    constexpr size_t kLong = 2 * 1024 * 1024;
    if (utf8.size() < kLong)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // A text has no more UTF-16 units than UTF-8 bytes; a leading byte
    // order mark is dropped, as fromUtf8() drops it.
    QString text(qsizetype(utf8.size()), Qt::Uninitialized);
    QChar* const start = text.data();
    preferLargePages(start, utf8.size() * sizeof(QChar));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QChar* const end = decoder.appendToBuffer(start, QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    text.truncate(end - start);
    return text;
}

}  // namespace ZeltoMemory
