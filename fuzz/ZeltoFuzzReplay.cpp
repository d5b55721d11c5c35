// zelto-fuzz-replay <target> <files or folders>...: feeds each file (each
// file of a folder, in name order) to the named fuzz target once, as
// libFuzzer feeds an input, in the program's own build without
// instrumentation. Exits 0 when every input ran; a target that stops on an
// input (an abort, a crash, an exception it lets through) names that input
// on the standard error before the process dies.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "ZeltoFuzzReplayTargets.h"

namespace {

// The input being run, for the signal handler: written before each run.
char g_current[4096];

void sayCurrent(int signal)
{
    static const char prefix[] = "zelto-fuzz-replay: stopped on ";
    ssize_t ignored = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    ignored = ::write(STDERR_FILENO, g_current, std::strlen(g_current));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int usage()
{
    std::fprintf(stderr, "Usage: zelto-fuzz-replay <target> <files or folders>...\nTargets:");
    for (const ZeltoFuzzReplayTarget& target : kZeltoFuzzReplayTargets)
        std::fprintf(stderr, " %s", target.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string_view name = argv[1];
    const auto target = std::find_if(std::begin(kZeltoFuzzReplayTargets), std::end(kZeltoFuzzReplayTargets),
                                     [&](const ZeltoFuzzReplayTarget& t) { return name == t.name; });
    if (target == std::end(kZeltoFuzzReplayTargets))
        return usage();

    std::vector<std::filesystem::path> inputs;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (std::filesystem::is_regular_file(path, error)) {
            inputs.push_back(path);
        } else {
            std::fprintf(stderr, "zelto-fuzz-replay: no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "zelto-fuzz-replay: no inputs\n");
        return 2;
    }

    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, sayCurrent);
    for (const std::filesystem::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (!file.eof() && file.fail()) {
            std::fprintf(stderr, "zelto-fuzz-replay: cannot read %s\n", input.c_str());
            return 2;
        }
        std::snprintf(g_current, sizeof g_current, "%s", input.c_str());
        // Like libFuzzer, a copy of exactly the input's size, so that a read
        // past its end is one past the allocation.
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        target->run(data.data(), data.size());
    }
    std::printf("%s: %zu inputs replayed\n", target->name, inputs.size());
    return 0;
}
