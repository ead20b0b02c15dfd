// The text output file (CStdioFile in text mode) on random runs of writes
// under the UTF-8 and the GBK locale: long runs of ASCII, surrogate pairs,
// lone surrogates, CR and LF at every offset, including around the writer's
// buffer of 1 MiB (a few bytes in the sanitizer build:
// platform/detail/buffers.h), which a run crosses when its characters take
// two or three bytes each. The file holds exactly each write's characters in the
// locale's encoding, as iconv gives them, every LF as CR LF unless a CR was
// written just before it (in the same write or the one before).
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/textfile.h"
#include "platform/file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/locale_model.h"

namespace {

namespace fs = std::filesystem;
fs::path g_file;
bool g_haveGbk = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/dev/shm/kesto-textfile-fuzz-XXXXXX";
    char fallback[] = "/tmp/kesto-textfile-fuzz-XXXXXX";
    const char* folder = mkdtemp(name);
    if (!folder) folder = mkdtemp(fallback);
    if (!folder) return 1;
    g_file = fs::path(folder) / "out.txt";
    g_haveGbk = std::setlocale(LC_ALL, "zh_CN.GBK") != nullptr;
    std::atexit([] { fs::remove_all(g_file.parent_path()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool gbk = g_haveGbk && in.ConsumeBool();
    std::setlocale(LC_ALL, gbk ? "zh_CN.GBK" : "C.UTF-8");
    static kesto::fuzz::Encoder utf8("UTF-8"), gbkEncoder("GBK");
    kesto::fuzz::Encoder& encode = gbk ? gbkEncoder : utf8;

    // Each write: pieces, each a few units repeated up to thousands of times,
    // so that a short input makes long writes.
    std::vector<std::basic_string<WCHAR>> writes;
    const unsigned alphabet = in.ConsumeIntegralInRange<unsigned>(1, kesto::fuzz::kAll) & ~kesto::fuzz::kNul;
    size_t total = 0;
    while (in.remaining_bytes() > 0 && writes.size() < 16 && total < (1u << 19)) {
        std::basic_string<WCHAR> text;
        const int pieces = in.ConsumeIntegralInRange<int>(0, 6);
        for (int p = 0; p < pieces; ++p) {
            const CString unit = kesto::fuzz::TakeText(in, 3, alphabet | kesto::fuzz::kAscii);
            const int repeat = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange<int>(1, 40000);
            for (int r = 0; r < repeat && text.size() < (1u << 17); ++r) text += kesto::fuzz::Units(unit);
        }
        total += text.size();
        writes.push_back(std::move(text));
    }

    {
        CStdioFile file;
        CFileException error;
        KESTO_FUZZ_CHECK(file.Open(CString::FromUtf8(g_file.string()), kesto::kTextOutputMode, &error), "the open failed");
        for (const auto& text : writes) file.WriteString(text.c_str());
        file.Close();
    }
    std::string expected;
    bool lastWasCR = false;
    for (const auto& text : writes) kesto::fuzz::AppendEncoded(expected, text, encode, lastWasCR);

    std::ifstream stream(g_file, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(stream), {}};
    if (written != expected) {
        size_t at = 0;
        while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
        KESTO_FUZZ_CHECK(false, "%zu bytes written, %zu expected (%s), first difference at byte %zu", written.size(),
                         expected.size(), gbk ? "GBK" : "UTF-8", at);
    }
    return 0;
}
