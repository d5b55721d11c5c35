#pragma once

// Process-wide memory settings.
namespace ZeltoMemory {

// The local register rewrites its whole business document (tens of MB for a
// large history) on every change. By default glibc returns freed blocks of
// that size to the system and the next save faults every page in again,
// which costs far more than the encoding itself on virtual machines. This
// keeps freed memory for reuse instead; call once at start-up.
void keepFreedMemoryForReuse();

}  // namespace ZeltoMemory
