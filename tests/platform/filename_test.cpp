// File names in a UTF-8 (or C) environment, byte by byte: every name gives
// back its bytes, each byte that begins no character carried on its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/detail/filename.h"

namespace {

std::basic_string<WCHAR> Units(std::initializer_list<unsigned> units) {
    std::basic_string<WCHAR> out;
    for (unsigned u : units) out += static_cast<WCHAR>(u);
    return out;
}

}  // namespace

TEST(FileName, BytesComeBackInAUtf8Environment) {
    if (kesto::EnvironmentCodeset() != "UTF-8") GTEST_SKIP() << "the environment's encoding is not UTF-8";
    const struct {
        std::string bytes;
        std::basic_string<WCHAR> path;
        bool text;  // valid as a text argument
    } cases[] = {
        {"plain.txt", Units({'p', 'l', 'a', 'i', 'n', '.', 't', 'x', 't'}), true},
        {"\xe8\xa1\xa8", Units({0x8868}), true},                         // 表
        {"\xf0\x9f\x98\x80", Units({0xD83D, 0xDE00}), true},             // an emoji, a surrogate pair
        {"\xb1\xed", Units({0xDCB1, 0xDCED}), false},                     // 表 in GBK: no UTF-8
        {"\xc0\x80", Units({0xDCC0, 0xDC80}), false},                     // an overlong form
        {"\xed\xa0\x80", Units({0xDCED, 0xDCA0, 0xDC80}), false},         // a surrogate's form
        {"\xf4\x90\x80\x80", Units({0xDCF4, 0xDC90, 0xDC80, 0xDC80}), false},  // past U+10FFFF
        {"a\xe4\xb8", Units({'a', 0xDCE4, 0xDCB8}), false},               // cut short
        {"\xff\xfe", Units({0xDCFF, 0xDCFE}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kesto::PathFromFileName(c.bytes), c.path) << c.bytes;
        std::string back;
        ASSERT_TRUE(kesto::FileNameFromPath(c.path.c_str(), back)) << c.bytes;
        EXPECT_EQ(back, c.bytes);
        // A text argument takes no such bytes.
        std::basic_string<WCHAR> text;
        EXPECT_EQ(kesto::DecodeEnvironmentText(c.bytes, text), c.text) << c.bytes;
    }
    // A backslash is a separator; a lone surrogate outside U+DC80..U+DCFF
    // names no file.
    std::string bytes;
    ASSERT_TRUE(kesto::FileNameFromPath(Units({'a', '\\', 'b'}).c_str(), bytes));
    EXPECT_EQ(bytes, "a/b");
    EXPECT_FALSE(kesto::FileNameFromPath(Units({'a', 0xD800, 'b'}).c_str(), bytes));
    EXPECT_FALSE(kesto::FileNameFromPath(Units({0xDC7F}).c_str(), bytes));
}
