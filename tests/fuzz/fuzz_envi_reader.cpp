// libFuzzer target: ENVI spectral libraries. One input holds both files:
// the header text, a line "#SLI#", then the bytes of the library. The
// reader is given the library's header as a user would pick it.
#include <cstring>
#include <string_view>

#include "fuzz_support.h"

namespace {

const std::string_view kSeparator = "\n#SLI#\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    size_t cut = input.find(kSeparator);
    std::string_view header = input.substr(0, cut);
    std::string_view library = cut == std::string_view::npos ? std::string_view() : input.substr(cut + kSeparator.size());
    std::string headerPath = FuzzWriteFile("library.hdr", reinterpret_cast<const uint8_t *>(header.data()), header.size());
    std::string libraryPath = FuzzWriteFile("library.sli", reinterpret_cast<const uint8_t *>(library.data()), library.size());
    FuzzReadSignatureFile(headerPath);
    FuzzReadSignatureFile(libraryPath);
    return 0;
}
