#pragma once

#include <cstddef>
#include <string_view>

#include <QString>

// Process-wide memory settings.
namespace ZeltoMemory {

// The local register rewrites its whole business document (tens of MB for a
// large history) on every change. By default glibc returns freed blocks of
// that size to the system and the next save faults every page in again,
// which costs far more than the encoding itself on virtual machines. This
// keeps freed memory for reuse instead, and lays the heap's first stretch in
// large pages, which fault once for 2 MiB; call once at start-up.
void keepFreedMemoryForReuse();

// Hands the freed memory kept for reuse back to the system: for a rare step
// that frees far more than a save needs (a restore lets go of two whole
// businesses), whose next step may run on another thread, which would not
// reuse it. What this thread's JSON reader kept for the next one goes too.
void handBackFreedMemory();

// Asks for the untouched pages of a fresh block of `size` bytes at `data`
// (a file's bytes, a document's copy: tens of MB written once) to be made of
// large pages where the system offers them: each small page's first touch
// is a fault, which on a virtual machine costs more than writing the page,
// and a large page takes one for 512 of them. Nothing for a small block.
void preferLargePages(void* data, size_t size);

// QString::fromUtf8(utf8), a long text (a photo's data URL, megabytes) made
// in large pages.
QString textFromUtf8(std::string_view utf8);

}  // namespace ZeltoMemory
