// Feeds arbitrary bytes to the local business document decoder. Besides
// crashes and sanitizer reports it stops on two broken promises: the
// document reader accepting other texts than the JSON parser, and a decoded
// document that does not read back equal after writing it.

#include <cstdint>
#include <cstdlib>

#include "domain/ZeltoDemoState.h"
#include "domain/ZeltoError.h"
#include "platform/JsonStreamReader.h"

namespace {

bool parses(std::string_view text)
{
    try {
        parseJson(text);
        return true;
    } catch (const JsonError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The JSON parser takes a NUL byte for the end of the text, where the
    // document reader refuses what follows: such texts are not compared.
    if (text.find('\0') == std::string_view::npos && JsonStreamReader::isWellFormed(text) != parses(text))
        std::abort();

    const QByteArray bytes = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
    try {
        const ZeltoDemoState state = ZeltoDemoState::decode(bytes);
        if (!(ZeltoDemoState::decode(state.encode()) == state))
            std::abort();
    } catch (const ZeltoError&) {
    }
    return 0;
}
