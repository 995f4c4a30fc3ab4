// The online store's texts and links: the public slug, the chat phone ("91" rule), the banner's
// extension, the customer's status message and the links built from the build settings.
#include "services/store/ChatLinks.h"
#include "services/store/OnlineOrderService.h"
#include "services/store/StoreSettingsService.h"
#include "utils/AppConfig.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// The slug is made from the letters a to z and the digits of the lower-cased name. In "ABC
// Traders!" the two spaces become one dash and the trailing sign leaves none, so no slug starts or
// ends with a dash. The second argument follows after a dash.
TEST(StoreTexts, SlugIsTheLowerCaseNameWithRunsOfOtherSignsAsOneDashAndTheMilliseconds)
{
    struct Case {
        QString name;
        QString slug;
    };
    // In "Café Mumbai" the é and the space form one run, hence "caf-mumbai". A name with nothing
    // to keep, be it dashes, another script or empty, falls back to the word "store".
    const QList<Case> cases = {
        {"Sharma & Sons", "sharma-sons-1700000000123"},
        {"ABC  Traders!", "abc-traders-1700000000123"},
        {"  --Tea--House--  ", "tea-house-1700000000123"},
        {"Zentu Store", "zentu-store-1700000000123"},
        {"Shop 24x7", "shop-24x7-1700000000123"},
        {"Café Mumbai", "caf-mumbai-1700000000123"},
        {"-----", "store-1700000000123"},
        {"मिठाई भंडार", "store-1700000000123"},
        {"", "store-1700000000123"},
    };
    // The time is passed in rather than read from a clock, so the expected slugs can be fixed
    // texts.
    for (const Case &c : cases)
        EXPECT_EQ(StoreSettingsService::makeSlug(c.name, 1700000000123), c.slug) << c.name.toStdString();
}

TEST(StoreTexts, ChatPhoneFollowsTheIndiaRuleAndKeepsOtherNumbersAsTyped)
{
    struct Case {
        QString phone;
        QString chat;
        QString call;
    };
    // The two results differ where the chat rule acts: "09876543210" keeps its 0 for a call but
    // loses it and gains 91 for chat. Text without digits gives an empty string for both, with no
    // 91 put in front of nothing.
    const QList<Case> cases = {
        {"9876543210", "919876543210", "9876543210"},            // ten digits: 91 in front
        {"98765 43210", "919876543210", "9876543210"},
        {"09876543210", "919876543210", "09876543210"},          // leading 0 dropped, then ten
        {"+91 98765-43210", "919876543210", "919876543210"},     // twelve starting 91: kept
        {"919876543210", "919876543210", "919876543210"},
        {"9198765432", "919198765432", "9198765432"},            // ten digits, even when they start with 91
        {"+1 415 555 0100", "14155550100", "14155550100"},       // eleven digits: as typed
        {"+44 20 7946 0958 12", "44207946095812", "44207946095812"},
        {"12345", "12345", "12345"},
        {"call me", "", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ChatLinks::chatPhoneDigits(c.phone), c.chat) << c.phone.toStdString();
        EXPECT_EQ(ChatLinks::callPhoneDigits(c.phone), c.call) << c.phone.toStdString();
    }
}

TEST(StoreTexts, BannerExtensionComesFromTheFileNameOnly)
{
    struct Case {
        QString path;
        QString extension;
    };
    // "jpeg" passes within the five-sign limit, while an empty ending, as in "banner.", falls back
    // to "jpg". In the last row the file name is "x", so the ".png" before it belongs to a folder.
    const QList<Case> cases = {
        {"/home/me/Banner.PNG", "png"},
        {"/home/me/shop.banner.jpeg", "jpeg"},
        {"C:/pics/hero.webp", "webp"},
        {"/home/me/banner.", "jpg"},
        {"/home/me/banner", "jpg"},
        {"/home/my.pictures/banner", "jpg"},      // a dot in a folder is not an extension
        {"/home/me/banner.toolong", "jpg"},       // more than five signs
        {"/home/me/banner.p-g", "jpg"},
        {"/home/me/banner.png/../x", "jpg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StoreSettingsService::heroImageExtension(c.path), c.extension) << c.path.toStdString();
}

TEST(StoreTexts, StatusMessagesNameTheCustomerAndTheAmountWithTwoDecimals)
{
    struct Case {
        QString status;
        QString message;
    };
    // "open" has no wording of its own here and shows the neutral text that names just the
    // customer and the amount.
    const QList<Case> cases = {
        {"accepted", "Hi Ravi, your order of ₹1234.50 has been *accepted*! We will process it soon. Thank you for ordering!"},
        {"rejected", "Hi Ravi, we are sorry but we are unable to process your order of ₹1234.50 at this time. Please contact us for details."},
        {"delivered", "Hi Ravi, your order of ₹1234.50 has been *delivered*! Thank you for shopping with us."},
        {"open", "Hi Ravi, update regarding your order of ₹1234.50."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OnlineOrderService::statusMessage(c.status, "Ravi", 1234.5), c.message) << c.status.toStdString();
    // A whole amount still gets its two decimals, and 1500 is written without a thousands
    // separator.
    EXPECT_EQ(OnlineOrderService::statusMessage("accepted", "A", 1500),
              "Hi A, your order of ₹1500.00 has been *accepted*! We will process it soon. Thank you for ordering!");
}

TEST(StoreTexts, LinksComeFromTheBuildSettings)
{
    // Each sign here could break a link if left raw: & would end the value, # would start the
    // fragment and % would start an escape. Reading the same text back shows that it was encoded.
    const QString message = "Hi Ravi & co, 50% off? #1";
    const QUrl chat = ChatLinks::chatUrl("919876543210", message);
    ASSERT_TRUE(chat.isValid());
    EXPECT_EQ(chat.toString(QUrl::RemoveQuery), AppConfig::chatBaseUrl() + "/919876543210");
    EXPECT_EQ(QUrlQuery(chat).queryItemValue("text", QUrl::FullyDecoded), message);
    // Without a message the link has no query at all, not an empty "text" value.
    EXPECT_FALSE(ChatLinks::chatUrl("919876543210").hasQuery());
    EXPECT_EQ(AppConfig::chatBaseUrl(), "https://wa.me");

    // The site's address is taken from AppConfig, so this check holds for whatever site the build
    // or the environment names. A slug of blanks gives an empty link rather than one to no shop.
    EXPECT_EQ(StoreSettingsService::publicCatalogueLink("tea-house-1"), AppConfig::catalogueSiteUrl() + "/?slug=tea-house-1");
    EXPECT_EQ(StoreSettingsService::publicCatalogueLink("  "), "");
}

// The catalogue site is built to live beside the backend: wherever the running backend listens,
// the public link names it; a site named at run time is taken as it is.
TEST(StoreTexts, ThePublicLinkNamesTheRunningBackend)
{
    // The environment belongs to the whole process, so both values are kept and put back for the
    // tests that follow. A null array means the variable was not set, which differs from set but
    // empty, and restoring then unsets it.
    const QByteArray backend = qgetenv("ZENTU_BACKEND_URL"), site = qgetenv("ZENTU_CATALOGUE_URL");
    const auto restore = [&] {
        backend.isNull() ? qunsetenv("ZENTU_BACKEND_URL") : qputenv("ZENTU_BACKEND_URL", backend);
        site.isNull() ? qunsetenv("ZENTU_CATALOGUE_URL") : qputenv("ZENTU_CATALOGUE_URL", site);
    };
    // A null site means that the variable is unset, so the link is built from the backend plus
    // "/catalogue". The rows with a trailing slash check that no double slash appears in the link.
    const struct {
        const char *backend;
        const char *site;
        QString link;
    } cases[] = {
        {"http://127.0.0.1:61234", nullptr, "http://127.0.0.1:61234/catalogue/?slug=tea-house-1"},
        {"http://10.0.0.5:8080/", nullptr, "http://10.0.0.5:8080/catalogue/?slug=tea-house-1"},
        {"http://127.0.0.1:61234", "https://shop.example.in/", "https://shop.example.in/?slug=tea-house-1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.backend);
        qputenv("ZENTU_BACKEND_URL", c.backend);
        c.site ? qputenv("ZENTU_CATALOGUE_URL", c.site) : qunsetenv("ZENTU_CATALOGUE_URL");
        // The link must follow the environment as it is at this call, since the rows change it
        // within one process. EXPECT lets the loop go on after a mismatch, so the restore below is
        // still reached.
        EXPECT_EQ(StoreSettingsService::publicCatalogueLink("tea-house-1"), c.link);
    }
    restore();
}

} // namespace
