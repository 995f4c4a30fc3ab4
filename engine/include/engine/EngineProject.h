#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the engine is started with. Relative paths are resolved by the engine against the
// folder of the running program (not the working directory), so "data/app.so" is found
// wherever the program was started from.
struct EngineProject {
    QString assetsPath;
    QString icuDataPath;
    QString applicationLibraryPath;
    // Empty runs the library's entry routine "main" (see EngineApi.h).
    QByteArray entryPointName;
    // UTF-8 texts, in command-line order.
    QList<QByteArray> entryPointArguments;
    // Two options the engine interprets; none is defined yet and both are 0.
    qint32 engineOption1 = 0;
    qint32 engineOption2 = 0;

    // The project the host builds for the data folder `dataFolder`.
    static EngineProject forDataFolder(const QString &dataFolder, QList<QByteArray> arguments);
};

// The name of the engine's assets folder inside the data folder.
constexpr const char *kEngineAssetsFolderName = "engine_assets";
