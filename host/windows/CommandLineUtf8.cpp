#include "CommandLineUtf8.h"

#include "ArgumentConversion.h"

// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <shellapi.h>

namespace {

int convertStrictly(const wchar_t *text, int length, char *out, int outSize)
{
    // Invalid UTF-16 is an error here, never replaced by a stand-in character.
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out, outSize, nullptr, nullptr);
}

} // namespace

std::string Utf16ToUtf8(const wchar_t *text)
{
    return Utf16ToUtf8With(text, &convertStrictly);
}

std::vector<std::string> CommandLineArgumentsUtf8()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return {};
    std::vector<std::string> arguments = ArgumentsUtf8With(argv, argc, &convertStrictly);
    LocalFree(argv);
    return arguments;
}
