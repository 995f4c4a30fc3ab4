// The Windows host's parts that build anywhere; the same code runs under Wine in
// tests/host/windows.
#include "ArgumentConversion.h"
#include "EngineProject.h"
#include "FrameTheme.h"
#include "WindowScale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The expected values follow value * dpi / 96 without rounding: at 168 DPI the origin is 10 * 168
// / 96 = 17.5, kept as 17, and the width is 1280 * 168 / 96 = 2240.
TEST(WindowsHostScale, ScalesOriginAndSizeByDpiTruncatingTowardZero)
{
    const struct {
        int x, y, width, height;
        // Unsigned, unlike the coordinates. In C++ a negative int multiplied by an unsigned wraps
        // to a huge number, so the row with -10 at 120 DPI, expected as -12 (from -12.5), also
        // guards the signed arithmetic.
        unsigned dpi;
        ScaledBounds expected;
    } cases[] = {
        {10, 10, 1280, 720, 96, {10, 10, 1280, 720}},
        {10, 10, 1280, 720, 120, {12, 12, 1600, 900}},
        {10, 10, 1280, 720, 144, {15, 15, 1920, 1080}},
        {10, 10, 1280, 720, 168, {17, 17, 2240, 1260}}, // 17.5 truncates to 17
        {10, 10, 1280, 720, 100, {10, 10, 1333, 750}},  // 10.41 and 1333.33
        {-10, -3, 100, 100, 120, {-12, -3, 125, 125}},  // toward zero, not down: -3.75 is -3
    };
    for (const auto &c : cases) {
        const ScaledBounds bounds = ScaleToDpi(c.x, c.y, c.width, c.height, c.dpi);
        EXPECT_EQ(bounds, c.expected) << c.dpi << " DPI: " << bounds.x << "," << bounds.y << " " << bounds.width << "x"
                                      << bounds.height;
    }
}

// The answer has three states: no value when the setting could not be read, otherwise dark or
// light. The values 2 and 0xffffffff are there because a test for "equal to 1" instead of "not
// zero" would pass with 0 and 1 alone.
TEST(WindowsHostFrameTheme, DarkExactlyWhenAppsUseLightThemeIsZero)
{
    EXPECT_EQ(FrameLookForThemeValue(std::nullopt), std::nullopt) << "unreadable: the frame stays as it is";
    EXPECT_EQ(FrameLookForThemeValue(0u), FrameLook::Dark);
    EXPECT_EQ(FrameLookForThemeValue(1u), FrameLook::Light);
    EXPECT_EQ(FrameLookForThemeValue(2u), FrameLook::Light);
    EXPECT_EQ(FrameLookForThemeValue(0xffffffffu), FrameLook::Light);
}

// The folder is joined with a backslash and not resolved to an absolute path. The empty second
// argument must survive, since later arguments are found by their position.
TEST(WindowsHostEngineProject, PathsStayRelativeToTheDataFolder)
{
    const EngineProject project = EngineProject::ForDataFolder(L"data", {"a", ""});
    EXPECT_EQ(project.assetsPath, L"data\\engine_assets");
    EXPECT_EQ(project.icuDataPath, L"data\\icudtl.dat");
    EXPECT_EQ(project.applicationLibraryPath, L"data\\app.so");
    EXPECT_EQ(project.entryPointName, "");
    EXPECT_EQ(project.entryPointArguments, (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(project.engineOption1, 0);
    EXPECT_EQ(project.engineOption2, 0);
}

// Stands in for WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS): ASCII converts, a
// surrogate fails, and every call is noted.
struct Converter {
    // What one call was given: a length of -1 means text up to its terminator, and a call without
    // a buffer is a size query.
    struct Call {
        int length;
        bool withBuffer;
        int outSize;
    };
    std::vector<Call> calls;
    bool failConversion = false; // the size query succeeds, the conversion then fails

    // The returned function holds a pointer to this object, so the Converter must outlive it.
    // Calls add up over all functions taken from the same object.
    Utf8Converter function()
    {
        return [this](const Utf16Unit *text, int length, char *out, int outSize) {
            // Noted before anything can fail, so the refused calls are counted too.
            calls.push_back({length, out != nullptr, outSize});
            int units = 0;
            // With a negative length the text is read up to its zero unit; otherwise exactly that
            // many units are read and no terminator is needed.
            while (length < 0 ? text[units] != 0 : units < length) {
                if (text[units] >= 0xd800 && text[units] <= 0xdfff)
                    return 0;
                ++units;
            }
            // The terminator counts only when the length was left open: "abc" needs 4 with length
            // -1, but 3 with length 3.
            const int needed = units + (length < 0 ? 1 : 0);
            if (!out)
                return needed;
            // Zero is how the real function reports failure, here also for a buffer that is too
            // small.
            if (failConversion || outSize < needed)
                return 0;
            for (int i = 0; i < units; ++i)
                out[i] = static_cast<char>(text[i]);
            return needed;
        };
    }
};

// For "abc" the size query passes -1 and gets 4. Taking off the terminator leaves 3, which is both
// the length and the buffer size of the second call, so the result carries no trailing zero.
TEST(WindowsHostArgumentConversion, AsksTheSizeWithTheTerminatorThenConvertsWithoutIt)
{
    Converter converter;
    EXPECT_EQ(Utf16ToUtf8With(u"abc", converter.function()), "abc");
    ASSERT_EQ(converter.calls.size(), 2u);
    EXPECT_EQ(converter.calls[0].length, -1);
    EXPECT_FALSE(converter.calls[0].withBuffer);
    EXPECT_EQ(converter.calls[0].outSize, 0);
    EXPECT_EQ(converter.calls[1].length, 3);
    EXPECT_TRUE(converter.calls[1].withBuffer);
    EXPECT_EQ(converter.calls[1].outSize, 3);
}

// Null text is answered without calling the converter. For the empty text the size query gives 1,
// the terminator alone, which leaves nothing to convert and so no second call.
TEST(WindowsHostArgumentConversion, GivesTheEmptyTextWhenNothingCanBeConverted)
{
    Converter converter;
    EXPECT_EQ(Utf16ToUtf8With(nullptr, converter.function()), "");
    EXPECT_TRUE(converter.calls.empty());
    EXPECT_EQ(Utf16ToUtf8With(u"", converter.function()), "");
    EXPECT_EQ(converter.calls.size(), 1u) << "an empty argument needs no conversion";
    EXPECT_EQ(Utf16ToUtf8With(u"a\xd800", converter.function()), "") << "the size query failed";

    // Here the size query answers 4 and the second call gives 0. The result must then be empty,
    // not three bytes that were never filled in.
    Converter failing;
    failing.failConversion = true;
    EXPECT_EQ(Utf16ToUtf8With(u"abc", failing.function()), "") << "the conversion itself failed";
}

// An argument that cannot be converted becomes an empty text instead of being left out: with "a",
// a lone surrogate and "b", the "b" is still the third argument.
TEST(WindowsHostArgumentConversion, DropsTheProgramPathAndKeepsEveryArgumentInItsPlace)
{
    const struct {
        const char *name;
        std::vector<const Utf16Unit *> argv;
        std::vector<std::string> expected;
    } cases[] = {
        {"program only", {u"Zentu.exe"}, {}},
        {"empty argument", {u"Zentu.exe", u"a", u"", u"b"}, {"a", "", "b"}},
        {"unconvertible argument", {u"Zentu.exe", u"a", u"\xdc00", u"b"}, {"a", "", "b"}},
    };
    for (const auto &c : cases) {
        Converter converter;
        // The count passed includes the program path, so a count of 1 gives an empty list.
        EXPECT_EQ(ArgumentsUtf8With(c.argv.data(), static_cast<int>(c.argv.size()), converter.function()), c.expected)
            << c.name;
    }
    Converter converter;
    EXPECT_TRUE(ArgumentsUtf8With(nullptr, 0, converter.function()).empty()) << "the command line could not be split";
}

} // namespace
