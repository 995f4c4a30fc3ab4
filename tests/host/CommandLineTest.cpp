#include "CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QList<QByteArray> argumentsOf(std::vector<const char *> argv)
{
    return CommandLine::argumentsUtf8(int(argv.size()), argv.data());
}

// The program path is dropped; every other argument keeps its place, an empty one too, and
// one that is not valid UTF-8 becomes the empty text in its place.
TEST(HostCommandLine, ArgumentsAreUtf8InTheirPlaces)
{
    const struct {
        const char *name;
        std::vector<const char *> argv;
        QList<QByteArray> expected;
    } cases[] = {
        {"program only", {"Zentu"}, {}},
        {"one argument", {"Zentu", "--verbose"}, {"--verbose"}},
        {"empty argument keeps its place", {"Zentu", "a", "", "b"}, {"a", "", "b"}},
        {"only an empty argument", {"Zentu", ""}, {""}},
        {"non-ASCII text", {"Zentu", "\xe0\xa4\xb0\xe0\xa5\x81", "\xe2\x82\xb9" "100"},
         {"\xe0\xa4\xb0\xe0\xa5\x81", "\xe2\x82\xb9" "100"}},
        {"invalid byte", {"Zentu", "ok", "\xff\xfe", "last"}, {"ok", "", "last"}},
        {"encoded lone surrogate", {"Zentu", "\xed\xa0\x80", "x"}, {"", "x"}},
        {"cut multi-byte sequence", {"Zentu", "\xe0\xa4", "y"}, {"", "y"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(argumentsOf(c.argv), c.expected) << c.name;
}

TEST(HostCommandLine, NoArgumentVectorGivesNoArguments)
{
    EXPECT_TRUE(CommandLine::argumentsUtf8(0, nullptr).isEmpty());
}

} // namespace
