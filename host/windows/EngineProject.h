#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the engine is started with; the window keeps a copy of its own.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationLibraryPath;
    // Empty runs the library's entry routine "main".
    std::string entryPointName;
    // UTF-8 texts, in command-line order.
    std::vector<std::string> entryPointArguments;
    std::int32_t engineOption1 = 0;
    std::int32_t engineOption2 = 0;

    // The project for a data folder, relative paths kept relative: the engine resolves them.
    static EngineProject ForDataFolder(const std::wstring &dataFolder, std::vector<std::string> arguments);
};

// The name of the engine's assets folder inside the data folder.
constexpr const wchar_t *kEngineAssetsFolderName = L"engine_assets";
