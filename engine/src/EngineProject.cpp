/*
 * Describes a project whose assets, ICU data and application library share one data folder; a
 * relative folder gives relative paths, which Engine resolves for the library.
 */
#include "engine/EngineProject.h"

EngineProject EngineProject::forDataFolder(const QString &dataFolder, QList<QByteArray> arguments)
{
    EngineProject project;
    project.assetsPath = dataFolder + QLatin1Char('/') + QLatin1String(kEngineAssetsFolderName);
    project.icuDataPath = dataFolder + QStringLiteral("/icudtl.dat");
    project.applicationLibraryPath = dataFolder + QStringLiteral("/app.so");
    project.entryPointArguments = std::move(arguments);
    return project;
}
