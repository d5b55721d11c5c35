#include "platform/ZeltoMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

#include "platform/JsonStreamReader.h"

namespace {

// Large pages are 2 MiB on x86-64; the advice is taken for whole ones only.
constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;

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
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (start + kHeapInLargePages) & ~(kLargePage - 1);
    free(block);
    if (last <= first)
        return;
    // Where the system gives no large pages, the heap stays as it was.
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0)
        return;
    // The stretch before the first large page is held for good, so that the
    // next allocations start in large pages. Never touched, it takes no memory.
    static void* held = nullptr;
    constexpr std::uintptr_t kChunkHeader = 16;
    if (!held && first - start > kChunkHeader)
        held = malloc(first - start - kChunkHeader);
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

}  // namespace ZeltoMemory
