#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/ZeltoMemory.h"

namespace {

// Whether the system hands out large pages to memory that asks for them.
bool largePagesOnRequest()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(setting, line);
    return line.find("[always]") != std::string::npos || line.find("[madvise]") != std::string::npos;
}

// Whether a stretch of this process's heap is marked for large pages.
bool heapAsksForLargePages()
{
    std::ifstream maps("/proc/self/smaps");
    bool inHeap = false;
    for (std::string line; std::getline(maps, line);) {
        // A mapping's first line starts with its range, "start-end".
        const size_t space = line.find(' ');
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < space)
            inHeap = line.ends_with("[heap]");
        else if (inHeap && line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos)
            return true;
    }
    return false;
}

// A start touches some thousands of fresh heap pages; in large pages they
// fault once per 2 MiB. Checked in a child process: the settings hold for
// the whole process, and the suite's other tests run with the defaults.
TEST(ZeltoMemoryTest, KeepingFreedMemoryLaysTheHeapInLargePages)
{
    if (!largePagesOnRequest())
        GTEST_SKIP() << "this system gives no large pages on request";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool before = heapAsksForLargePages();
        ZeltoMemory::keepFreedMemoryForReuse();
        _exit(!before && heapAsksForLargePages() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
