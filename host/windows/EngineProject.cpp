/*
 * Builds the engine's start settings by appending fixed names to one folder, without checking that
 * any of the paths exist.
 */
#include "EngineProject.h"

EngineProject EngineProject::ForDataFolder(const std::wstring &dataFolder, std::vector<std::string> arguments)
{
    EngineProject project;
    project.assetsPath = dataFolder + L"\\" + kEngineAssetsFolderName;
    project.icuDataPath = dataFolder + L"\\icudtl.dat";
    project.applicationLibraryPath = dataFolder + L"\\app.so";
    project.entryPointArguments = std::move(arguments);
    return project;
}
