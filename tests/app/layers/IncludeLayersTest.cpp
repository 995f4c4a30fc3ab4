// The application's folders include one another only downwards: the start gate is included by
// no folder; services/core by no other service; models and utils include nothing above them;
// services no screens, widgets, desktop or documents; widgets and documents no screens or desktop.
// Screens follow no realtime channel themselves, and a feature's screens include no other
// feature's screens: they open them through the navigator.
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

// One quoted include of a file of the application, both as paths inside app/; `to` is empty for
// a file that could not be read.
struct Include {
    QString from;
    QString to;
};

// Every quoted include of the files under `folder` of `appDir` that names a file of the
// application. A quoted name is a file beside the includer, else one under appDir; anything else
// (the client, Qt) lies below the application.
QList<Include> includesUnder(const QString &appDir, const QString &folder = {})
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    const QDir app(appDir);
    QList<Include> includes;
    QDirIterator files(folder.isEmpty() ? appDir : app.filePath(folder),
                       {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString from = app.relativeFilePath(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            includes.append(Include{from, {}});
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const QString named = match.next().captured(1);
            const QString beside = QFileInfo(path).dir().filePath(named);
            if (QFileInfo::exists(beside))
                includes.append(Include{from, app.relativeFilePath(QDir::cleanPath(beside))});
            else if (QFileInfo::exists(app.filePath(named)))
                includes.append(Include{from, QDir::cleanPath(named)});
        }
    }
    return includes;
}

QString described(const Include &include)
{
    return include.to.isEmpty() ? include.from + QStringLiteral(" (unreadable)")
                                : include.from + QStringLiteral(" -> ") + include.to;
}

// Every include under `appDir` that runs upwards, as "includer -> included", sorted.
QStringList upwardIncludes(const QString &appDir)
{
    QStringList upward;
    for (const Include &include : includesUnder(appDir)) {
        const QStringList forbidden = forbiddenFor(layerOf(include.from));
        if (forbidden.isEmpty())
            continue;
        const QString target = include.to.isEmpty() ? QString() : layerOf(include.to);
        if (include.to.isEmpty() || (target != layerOf(include.from) && forbidden.contains(target)))
            upward << described(include);
    }
    upward.sort();
    return upward;
}

// The feature folder under screens/ of a path inside app/, or none.
QString featureOf(const QString &path)
{
    if (!path.startsWith(QLatin1String("screens/")) || path.count(QLatin1Char('/')) < 2)
        return {};
    return path.section(QLatin1Char('/'), 1, 1);
}

// Screen folders every feature builds on: the parts the sales-document twins share and the
// document previews.
bool isSharedScreenFolder(const QString &feature)
{
    return feature == QLatin1String("salesdocs") || feature == QLatin1String("documents");
}

// Every include of a screen that reaches the realtime service, or another feature's screens (a
// shared screen folder excepted), as "includer -> included", sorted.
QStringList screenIncludesAcross(const QString &appDir)
{
    QStringList across;
    for (const Include &include : includesUnder(appDir, QStringLiteral("screens"))) {
        const QString feature = featureOf(include.to);
        const bool realtime = include.to == QLatin1String("services/core/RealtimeService.h");
        const bool otherFeature =
            !feature.isEmpty() && feature != featureOf(include.from) && !isSharedScreenFolder(feature);
        if (include.to.isEmpty() || realtime || otherFeature)
            across << described(include);
    }
    across.sort();
    return across;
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

// The includes across features that stand today, each to go: a screen another feature opens is
// opened through the navigator, and a part two features share moves to widgets/. Empty it entry by
// entry; nothing is added to it.
const QStringList remainingAcross = {
    // The deletion screens' clean-up of every channel, to go into a service operation.
    "screens/business/DeletionScreen.cpp -> services/core/RealtimeService.h",
    // Screens of another feature opened directly, to be opened through the navigator.
    "screens/dashboard/DashboardScreen.cpp -> screens/invoices/CreateInvoiceScreen.h",
    "screens/dashboard/DashboardScreen.cpp -> screens/invoices/DueInvoicesScreen.h",
    "screens/dashboard/DashboardScreen.cpp -> screens/invoices/InvoiceDetailScreen.h",
    "screens/dashboard/DashboardScreen.cpp -> screens/items/ItemsScreen.h",
    "screens/dashboard/DashboardScreen.cpp -> screens/items/LowStockItemsScreen.h",
    "screens/dashboard/DashboardScreen.cpp -> screens/parties/CustomersSuppliersScreen.h",
    "screens/dashboard/DashboardScreen.cpp -> screens/voice/VoiceToInvoice.h",
    "screens/invoices/BillingScreen.cpp -> screens/purchases/PurchaseBillDetailScreen.h",
    "screens/invoices/BillingScreen.cpp -> screens/purchases/PurchaseBillScreen.h",
    "screens/invoices/CreateInvoiceScreen.cpp -> screens/items/BarcodeScannerScreen.h",
    "screens/invoices/CreateInvoiceScreen.cpp -> screens/voice/VoiceInvoiceCaptureSheet.h",
    "screens/business/BusinessAccessScreen.cpp -> screens/team/JoinTeamScreen.h",
    "screens/ledger/AccountLedgerDetailScreen.cpp -> screens/invoices/InvoiceDetailScreen.h",
    "screens/ledger/AccountLedgerDetailScreen.cpp -> screens/purchases/AddExpenseScreen.h",
    "screens/ledger/AccountLedgerDetailScreen.cpp -> screens/purchases/PurchaseBillDetailScreen.h",
    "screens/orders/OrderDetailScreen.h -> screens/invoices/CreateInvoiceScreen.h",
    "screens/parties/PartyDetailScreen.cpp -> screens/purchases/PurchaseBillDetailScreen.h",
    "screens/purchases/PurchaseBillScreen.cpp -> screens/items/BarcodeScannerScreen.h",
    "screens/quotations/QuotationDetailScreen.h -> screens/invoices/CreateInvoiceScreen.h",
    "screens/reports/ReportsSections.cpp -> screens/items/StockReportScreen.h",
    "screens/salesdocs/SalesDocLines.cpp -> screens/items/BarcodeScannerScreen.h",
    "screens/store/OnlineOrderDetailScreen.cpp -> screens/invoices/CreateInvoiceScreen.h",
    "screens/voice/VoiceToInvoice.cpp -> screens/invoices/CreateInvoiceScreen.h",
    // Parts two features share, to move to widgets/.
    "screens/business/BusinessProfileScreen.cpp -> screens/items/ItemImagePicker.h",
    "screens/store/StoreSettingsTab.cpp -> screens/items/ItemImagePicker.h",
    "screens/parties/PartyDetailScreen.cpp -> screens/purchases/PurchaseUi.h",
    "screens/taxes/TaxesScreen.cpp -> screens/business/NumberingSeries.h",
};

TEST(IncludeLayers, ScreensReachNoRealtimeChannelAndNoOtherFeaturesScreens)
{
    const QStringList across = screenIncludesAcross(QStringLiteral(ZENTU_SOURCE_DIR "/app"));
    QStringList added, gone;
    for (const QString &include : across) {
        if (!remainingAcross.contains(include))
            added << include;
    }
    for (const QString &include : remainingAcross) {
        if (!across.contains(include))
            gone << include;
    }
    EXPECT_TRUE(added.isEmpty()) << "screens that reach the realtime service or another feature's screens:\n"
                                 << added.join(QLatin1Char('\n')).toStdString();
    // An include that went is taken off the list, so that it cannot come back unseen.
    EXPECT_TRUE(gone.isEmpty()) << "includes gone, to take off the list:\n" << gone.join(QLatin1Char('\n')).toStdString();
}

TEST(IncludeLayers, TheScreenRuleCatchesRealtimeAndOtherFeatures)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir root(folder.path());
    for (const char *header : {"services/core/RealtimeService.h", "services/core/LiveList.h", "screens/a/A.h",
                               "screens/a/AParts.h", "screens/b/B.h", "screens/salesdocs/Shared.h",
                               "screens/documents/Preview.h", "widgets/Navigator.h"})
        write(root, QString::fromLatin1(header), "#pragma once\n");
    write(root, "screens/a/A.cpp", "#include \"A.h\"\n#include \"AParts.h\"\n#include \"screens/a/AParts.h\"\n"
                                   "#include \"screens/b/B.h\"\n#include \"services/core/RealtimeService.h\"\n"
                                   "#include \"services/core/LiveList.h\"\n#include \"widgets/Navigator.h\"\n"
                                   "#include \"screens/salesdocs/Shared.h\"\n#include \"screens/documents/Preview.h\"\n");
    write(root, "screens/salesdocs/Shared.cpp", "#include \"Shared.h\"\n#include \"../b/B.h\"\n");
    write(root, "widgets/Widget.cpp", "#include \"services/core/RealtimeService.h\"\n");

    EXPECT_EQ(screenIncludesAcross(folder.path()), (QStringList{
                                                       "screens/a/A.cpp -> screens/b/B.h",
                                                       "screens/a/A.cpp -> services/core/RealtimeService.h",
                                                       "screens/salesdocs/Shared.cpp -> screens/b/B.h",
                                                   }));
}
