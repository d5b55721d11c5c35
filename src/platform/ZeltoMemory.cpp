#include "platform/ZeltoMemory.h"

#include <malloc.h>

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

}  // namespace ZeltoMemory
