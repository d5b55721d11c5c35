#include "platform/ZeltoMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

#include <QStringDecoder>

#include "platform/JsonStreamReader.h"

namespace {

// Large pages are 2 MiB on x86-64; the advice is taken for whole ones only.
constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;

// The large pages wholly inside a block: its edges may share a page with
// other blocks. Empty when `to` is not past `from`.
struct LargePages {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
};

LargePages largePagesWithin(const void* data, std::size_t size)
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    return {(start + kLargePage - 1) & ~(kLargePage - 1), (start + size) & ~(kLargePage - 1)};
}

bool adviseLargePages(LargePages pages)
{
    return pages.to > pages.from
        && madvise(reinterpret_cast<void*>(pages.from), pages.to - pages.from, MADV_HUGEPAGE) == 0;
}

// What the program touches until its register is drawn (the window's
// images, the fonts, the widgets) with room to spare.
constexpr std::size_t kHeapInLargePages = 32 * 1024 * 1024;

// Grows the heap by a block the advice can cover and leaves it free for the
// allocations to come. Every 4 KiB page touched for the first time is a
// fault, and a fault is dear on a virtual machine (a start touches some
// thousands of pages); a large page takes one fault for 512 of them. Memory
// is still taken only where it is touched, 2 MiB at a time.
void growHeapInLargePages()
{
    void* block = malloc(kHeapInLargePages);
    if (!block)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const LargePages pages = largePagesWithin(block, kHeapInLargePages);
    free(block);
    // Where the system gives no large pages, the heap stays as it was.
    if (!adviseLargePages(pages))
        return;
    // The stretch before the first large page is held for good, so that the
    // next allocations start in large pages. Never touched, it takes no memory.
    static void* held = nullptr;
    constexpr std::uintptr_t kChunkHeader = 16;
    if (!held && pages.from - start > kChunkHeader)
        held = malloc(pages.from - start - kChunkHeader);
}

}  // namespace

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
    // Kept from now on, so the heap's first stretch is laid in large pages.
    growHeapInLargePages();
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
    adviseLargePages(largePagesWithin(data, size));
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
