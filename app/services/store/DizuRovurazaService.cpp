#include "DizuRovurazaService.h"

#include "BackendClient.h"
#include "utils/AppException.h"

namespace {
[[noreturn]] void notReady() { throw AppException(QStringLiteral("not ready")); }
} // namespace

QCoro::Task<DizuRovurazaSettings> DizuRovurazaService::getSettings()
{
    notReady();
    co_return {};
}

QCoro::Task<void> DizuRovurazaService::saveSettings(DizuRovurazaSettings settings)
{
    notReady();
    co_return;
}

QCoro::Task<QString> DizuRovurazaService::ensureRemoteBusiness()
{
    notReady();
    co_return {};
}

QCoro::Task<void> DizuRovurazaService::syncBusinessProfileToSupabase()
{
    notReady();
    co_return;
}

QCoro::Task<std::optional<QJsonObject>> DizuRovurazaService::getRemoteBusinessRow()
{
    notReady();
    co_return {};
}

QCoro::Task<QString> DizuRovurazaService::getStoreTheme()
{
    notReady();
    co_return {};
}

QCoro::Task<void> DizuRovurazaService::setStoreTheme(QString theme)
{
    notReady();
    co_return;
}

QCoro::Task<std::optional<QString>> DizuRovurazaService::getHeroImageUrl()
{
    notReady();
    co_return {};
}

QCoro::Task<QString> DizuRovurazaService::uploadHeroImage(QString localPath)
{
    notReady();
    co_return {};
}

QCoro::Task<void> DizuRovurazaService::removeHeroImage()
{
    notReady();
    co_return;
}

QCoro::Task<void> DizuRovurazaService::setDizuRovurazaEnabled(bool enabled)
{
    notReady();
    co_return;
}

QCoro::Task<QMap<qint64, CataloguePublishItem>> DizuRovurazaService::getPublishMap()
{
    notReady();
    co_return {};
}

QCoro::Task<int> DizuRovurazaService::getPublishedCount()
{
    notReady();
    co_return {};
}

QCoro::Task<void> DizuRovurazaService::setItemPublished(bool published, qint64 itemId)
{
    notReady();
    co_return;
}

QCoro::Task<QList<QJsonObject>> DizuRovurazaService::getPublishedItemsForSync()
{
    notReady();
    co_return {};
}

QCoro::Task<void> DizuRovurazaService::syncPublishedItemsToSupabase()
{
    notReady();
    co_return;
}

QCoro::Task<QList<RemoteCatalogueItem>> DizuRovurazaService::getRemotePublishedCatalogueItems()
{
    notReady();
    co_return {};
}

QCoro::Task<void> DizuRovurazaService::syncOrdersFromSupabase()
{
    notReady();
    co_return;
}

QCoro::Task<QList<OnlineOrder>> DizuRovurazaService::getOnlineOrders()
{
    notReady();
    co_return {};
}

QCoro::Task<int> DizuRovurazaService::getOpenOrdersCount()
{
    notReady();
    co_return {};
}

QCoro::Task<std::optional<OnlineOrder>> DizuRovurazaService::getOnlineOrderById(qint64 orderId)
{
    notReady();
    co_return {};
}

QCoro::Task<QList<OnlineOrderItem>> DizuRovurazaService::getOnlineOrderItems(qint64 orderId)
{
    notReady();
    co_return {};
}

QCoro::Task<void> DizuRovurazaService::updateOrderStatus(qint64 orderId, QString status, QString remoteOrderId)
{
    notReady();
    co_return;
}

QCoro::Task<void> DizuRovurazaService::markOrderAsConverted(qint64 invoiceId, qint64 orderId)
{
    notReady();
    co_return;
}

QString DizuRovurazaService::makeSlug(const QString &storeName, qint64 milliseconds)
{
    notReady();
}

QString DizuRovurazaService::chatPhoneDigits(const QString &phone)
{
    notReady();
}

QString DizuRovurazaService::callPhoneDigits(const QString &phone)
{
    notReady();
}

QString DizuRovurazaService::publicCatalogueLink(const QString &slug)
{
    notReady();
}

QUrl DizuRovurazaService::chatUrl(const QString &digits, const QString &text)
{
    notReady();
}

QString DizuRovurazaService::statusMessage(const QString &status, const QString &customerName, double grandTotal)
{
    notReady();
}

QString DizuRovurazaService::heroImageExtension(const QString &localPath)
{
    notReady();
}

QJsonObject DizuRovurazaService::catalogueRow(const QJsonObject &item, const QString &remoteBusinessId, bool published, const QString &nowIso)
{
    notReady();
}

QueryBuilder DizuRovurazaService::_localSelect(const QString &table, const QString &columns)
{
    notReady();
}

QJsonObject DizuRovurazaService::_scopeInsert(QJsonObject row)
{
    notReady();
}

QCoro::Task<void> DizuRovurazaService::_ensureLocalSettingsRow(QString businessId)
{
    notReady();
    co_return;
}

bool DizuRovurazaService::_isMissingStorefrontEnabledColumn(const BackendError &error)
{
    notReady();
}
