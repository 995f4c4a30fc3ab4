#pragma once

#include <functional>
#include <string>
#include <vector>

// Command-line arguments from UTF-16 to UTF-8. The conversion itself is the system's
// (WideCharToMultiByte with CP_UTF8 and WC_ERR_INVALID_CHARS on Windows); what is decided here
// is how its answers are read, so Linux tests it too with a converter of their own.
#if defined(_WIN32)
using Utf16Unit = wchar_t;
#else
using Utf16Unit = char16_t;
#endif

// The shape of WideCharToMultiByte for CP_UTF8: converts `length` units of `text` (-1: up to
// and including the terminator) into `out` of `outSize` bytes; with `outSize` 0 it answers the
// size needed. 0 means failure, such as an unpaired surrogate.
using Utf8Converter = std::function<int(const Utf16Unit *text, int length, char *out, int outSize)>;

// The UTF-8 text of one argument; null, empty and unconvertible arguments give "".
std::string Utf16ToUtf8With(const Utf16Unit *text, const Utf8Converter &convert);

// Every argument after the program path, converted in order; an argument that converts to ""
// keeps its place.
std::vector<std::string> ArgumentsUtf8With(const Utf16Unit *const *argv, int argc, const Utf8Converter &convert);
