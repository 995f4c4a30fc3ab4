#pragma once

#include <string>
#include <vector>

// The process's command-line arguments without the program path, each as UTF-8 in its place;
// one that is not valid UTF-16 (an unpaired surrogate) becomes "".
std::vector<std::string> CommandLineArgumentsUtf8();

// One argument's UTF-8 text; null gives "".
std::string Utf16ToUtf8(const wchar_t *text);
