// The application's folders include one another only downwards: the start gate is included by
// no folder; services/core by no other service; models and utils include nothing above them;
// services no screens, widgets, desktop or documents; widgets and documents no screens or desktop.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The folder a path inside app/ belongs to, as the rules name it.
QString layerOf(const QString &path)
{
    if (path.startsWith(QLatin1String("services/core/")))
        return QStringLiteral("core");
    if (path.startsWith(QLatin1String("services/")))
        return QStringLiteral("services");
    if (path.contains(QLatin1Char('/')))
        return path.section(QLatin1Char('/'), 0, 0);
    const QString name = QFileInfo(path).completeBaseName();
    if (name == QLatin1String("AuthGate") || name == QLatin1String("GateScreens") || name == QLatin1String("BusinessApp"))
        return QStringLiteral("gate");
    return QStringLiteral("root");
}

QStringList forbiddenFor(const QString &layer)
{
    static const QHash<QString, QStringList> rules{
        {QStringLiteral("core"), {"gate", "services", "screens", "widgets", "desktop", "documents"}},
        {QStringLiteral("models"), {"gate", "core", "services", "screens", "widgets", "desktop", "documents"}},
        {QStringLiteral("utils"), {"gate", "core", "services", "screens", "widgets", "desktop", "documents"}},
        {QStringLiteral("services"), {"gate", "screens", "widgets", "desktop", "documents"}},
        {QStringLiteral("widgets"), {"gate", "screens", "desktop"}},
        {QStringLiteral("documents"), {"gate", "screens", "desktop"}},
        {QStringLiteral("screens"), {"gate"}},
        {QStringLiteral("desktop"), {"gate"}},
        {QStringLiteral("theme"), {"gate"}},
    };
    return rules.value(layer);
}

// Every quoted include under `appDir` that runs upwards, as "includer -> included", sorted. A
// quoted name is a file beside the includer, else one under appDir; anything else (the client,
// Qt) lies below the application.
QStringList upwardIncludes(const QString &appDir)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    const QDir app(appDir);
    QStringList upward;
    QDirIterator files(appDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString from = app.relativeFilePath(path);
        const QStringList forbidden = forbiddenFor(layerOf(from));
        if (forbidden.isEmpty())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            upward << from + QStringLiteral(" (unreadable)");
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const QString named = match.next().captured(1);
            const QString beside = QFileInfo(path).dir().filePath(named);
            QString to;
            if (QFileInfo::exists(beside))
                to = app.relativeFilePath(QDir::cleanPath(beside));
            else if (QFileInfo::exists(app.filePath(named)))
                to = QDir::cleanPath(named);
            else
                continue;
            const QString target = layerOf(to);
            if (target != layerOf(from) && forbidden.contains(target))
                upward << from + QStringLiteral(" -> ") + to;
        }
    }
    upward.sort();
    return upward;
}

void write(const QDir &root, const QString &path, const QByteArray &text)
{
    ASSERT_TRUE(root.mkpath(QFileInfo(path).path()));
    QFile file(root.filePath(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(IncludeLayers, EveryIncludeOfTheApplicationRunsDownwards)
{
    const QString app = QStringLiteral(ZENTU_SOURCE_DIR "/app");
    ASSERT_TRUE(QFileInfo::exists(app + QStringLiteral("/AuthGate.h")));
    const QStringList upward = upwardIncludes(app);
    EXPECT_TRUE(upward.isEmpty()) << "includes that run upwards:\n" << upward.join(QLatin1Char('\n')).toStdString();
}

TEST(IncludeLayers, EachRuleCatchesItsUpwardInclude)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir root(folder.path());
    for (const char *header : {"AuthGate.h", "services/core/Core.h", "services/team/Team.h", "services/auth/Auth.h",
                               "models/Record.h", "utils/Helper.h", "widgets/Widget.h", "screens/x/Screen.h",
                               "desktop/Frame.h", "documents/Pdf.h", "theme/Colours.h"})
        write(root, QString::fromLatin1(header), "#pragma once\n");
    // Upwards, by a path from app/ or by a name beside the includer.
    write(root, "screens/x/Screen.cpp", "#include \"Screen.h\"\n#include \"AuthGate.h\"\n#include \"services/team/Team.h\"\n");
    write(root, "services/core/Core.cpp", "#include \"Core.h\"\n#include \"services/team/Team.h\"\n"
                                          "#  include \"services/auth/Auth.h\"\n#include \"models/Record.h\"\n");
    write(root, "models/Record.cpp", "#include \"services/core/Core.h\"\n#include \"utils/Helper.h\"\n");
    write(root, "utils/Helper.cpp", "#include \"widgets/Widget.h\"\n#include <QString>\n");
    write(root, "services/team/Team.cpp", "#include \"documents/Pdf.h\"\n#include \"services/core/Core.h\"\n"
                                          "#include \"services/auth/Auth.h\"\n#include \"BackendClient.h\"\n");
    write(root, "widgets/Widget.cpp", "#include \"desktop/Frame.h\"\n#include \"theme/Colours.h\"\n");
    write(root, "documents/Pdf.cpp", "#include \"screens/x/Screen.h\"\n#include \"services/team/Team.h\"\n");
    write(root, "desktop/Frame.cpp", "#include \"screens/x/Screen.h\"\n#include \"AuthGate.h\"\n");
    write(root, "AuthGate.cpp", "#include \"desktop/Frame.h\"\n#include \"screens/x/Screen.h\"\n");

    EXPECT_EQ(upwardIncludes(folder.path()), (QStringList{
                                                 "desktop/Frame.cpp -> AuthGate.h",
                                                 "documents/Pdf.cpp -> screens/x/Screen.h",
                                                 "models/Record.cpp -> services/core/Core.h",
                                                 "screens/x/Screen.cpp -> AuthGate.h",
                                                 "services/core/Core.cpp -> services/auth/Auth.h",
                                                 "services/core/Core.cpp -> services/team/Team.h",
                                                 "services/team/Team.cpp -> documents/Pdf.h",
                                                 "utils/Helper.cpp -> widgets/Widget.h",
                                                 "widgets/Widget.cpp -> desktop/Frame.h",
                                             }));
}
