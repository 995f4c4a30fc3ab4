/*
 * Converts arguments in two calls per text, one for the size and one for the bytes, and turns a
 * failure into an empty string.
 */
#include "ArgumentConversion.h"

#include <cstddef>

std::string Utf16ToUtf8With(const Utf16Unit *text, const Utf8Converter &convert)
{
    if (!text)
        return {};
    // Asked over the whole text with its terminator, so the answer counts the terminator too.
    const int neededWithTerminator = convert(text, -1, nullptr, 0);
    // For "hi" the converter answers 3, leaving 2. An empty text answers 1 and a failure 0, so
    // both end at the check below.
    const int length = neededWithTerminator - 1;
    if (length <= 0)
        return {};
    // Excludes the terminator, for which utf8 has no room.
    std::size_t units = 0;
    while (text[units] != 0)
        ++units;
    std::string utf8(static_cast<std::size_t>(length), '\0');
    if (convert(text, static_cast<int>(units), utf8.data(), length) == 0)
        return {};
    return utf8;
}

std::vector<std::string> ArgumentsUtf8With(const Utf16Unit *const *argv, int argc, const Utf8Converter &convert)
{
    std::vector<std::string> arguments;
    if (!argv)
        return arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf16ToUtf8With(argv[i], convert));
    return arguments;
}
