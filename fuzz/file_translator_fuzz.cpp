// A local file measured for a text upload: the first byte picks the remote
// and local line ends, the rest is the file. The size counted must be the
// size of the file with every local line end replaced by the remote one,
// whatever blocks the reads cut it into.
#include <string>

#include "engine/engine_test_app.h"
#include "engine/sftp/file_translator.h"
#include "filesystems/text_stream_file.h"
#include "foundation/qt_test_loop.h"
#include "fuzz_support.h"

namespace {

class Result : public VUnknown<IFileTranslatorSink> {
public:
    void OnTranslationComplete(uint64_t counted, uint32_t result) override
    {
        size = counted;
        status = result;
        done = true;
    }
    uint64_t size = 0;
    uint32_t status = 0;
    bool done = false;
};

size_t ReplacedSize(const std::string& text, const std::string& pattern, const std::string& replacement)
{
    size_t size = text.size();
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + pattern.size()))
        size = size - pattern.size() + replacement.size();
    return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static twtest::EngineAppScope* scope = new twtest::EngineAppScope;
    (void)scope;
    // remote, local
    static const char* const pairs[][2] = {{"\r\n", "\n"}, {"\n", "\r\n"}, {"\n", "\r"}, {"\r", "\n"}};
    const char* const* pair = pairs[data[0] % 4];
    std::string contents(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string path = fuzz::WriteScratchFile("measured", data + 1, size - 1);

    VUnknownPointer<TextStreamFile> stream(new TextStreamFile(VString(pair[0]), VString(pair[1])));
    VUnknownPointer<Result> result(new Result);
    VUnknownPointer<FileTranslator> translator(new FileTranslator(path.c_str(), stream, result));
    translator->Start();
    if (!twtest::PumpUntil([&] { return result->done; }, 10000))
        abort();
    if (result->status != 0 || result->size != ReplacedSize(contents, pair[1], pair[0]))
        abort();
    return 0;
}
