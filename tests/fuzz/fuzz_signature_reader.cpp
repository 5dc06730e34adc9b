// libFuzzer target: one signature file through the public reader. The
// format is told from the content, so the native and the GRASS targets are
// this one source with different seed corpora and dictionaries.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReadSignatureFile(FuzzWriteFile("input.sig", data, size));
    return 0;
}
