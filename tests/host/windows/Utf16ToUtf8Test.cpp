#include "CommandLineUtf8.h"

#include <gtest/gtest.h>

namespace {

// The system's own conversion: invalid UTF-16 gives "", never a stand-in character.
TEST(HostUtf16ToUtf8, ConvertsStrictly)
{
    const struct {
        const wchar_t *text;
        std::string expected;
    } cases[] = {
        {nullptr, ""},
        {L"", ""},
        {L"abc", "abc"},
        {L"caf\u00e9", "caf\xc3\xa9"},
        {L"\xd83d\xde00", "\xf0\x9f\x98\x80"},         // an emoji: one surrogate pair
        {L"a\xd800" L"b", ""},                         // unpaired high surrogate
        {L"\xde00", ""},                               // unpaired low surrogate
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utf16ToUtf8(c.text), c.expected) << (c.text ? c.text[0] : 0);
}

} // namespace
