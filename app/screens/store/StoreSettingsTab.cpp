/*
 * Draws the store's settings page and carries out its changes. _load() reads five figures through
 * readFigures(), copies them into the members and calls _render(), which throws the page away and
 * builds it anew from those members. The controls start coroutines that go through m_runner, so
 * saving, messages and the reload after a change share one path. State lives in the members and
 * not in the widgets, because a redraw can replace a widget while a task is still running. Set the
 * members first and call _render() afterwards.
 */
#include "StoreSettingsTab.h"

#include "PreviewCatalogueScreen.h"
#include "StoreParts.h"
#include "StoreTexts.h"
#include "documents/DocumentImages.h"
#include "screens/items/ItemImagePicker.h"
#include "services/core/FcmService.h"
#include "services/core/UrlLauncher.h"
#include "services/store/CataloguePublishingService.h"
#include "services/store/ChatLinks.h"
#include "services/store/OnlineOrderService.h"
#include "services/store/StoreSettingsService.h"
#include "theme/AppStyle.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/IconButton.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PressableCard.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/UiParts.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

// The five figures of the tab, read one after the other.
struct StoreSettingsTab::Figures {
    DizuRovurazaSettings settings;
    int publishedCount = 0;
    int openOrdersCount = 0;
    QString theme;
    // Empty when the store has no banner; _bannerPanel() treats an empty text the same way.
    std::optional<QString> banner;
};

namespace {
// Awaits the five reads in turn and hands them back as one value. If one of them throws, the rest
// are not started and nothing is returned, so _load() cannot show a mix of new and old figures.
QCoro::Task<StoreSettingsTab::Figures> readFigures()
{
    StoreSettingsTab::Figures figures;
    // Each task is held in a named local until it has been awaited, the same pattern as in the
    // other coroutines here.
    auto settings = StoreSettingsService::getSettings();
    figures.settings = co_await std::move(settings);
    auto published = CataloguePublishingService::getPublishedCount();
    figures.publishedCount = co_await std::move(published);
    auto open = OnlineOrderService::getOpenOrdersCount();
    figures.openOrdersCount = co_await std::move(open);
    auto theme = StoreSettingsService::getStoreTheme();
    figures.theme = co_await std::move(theme);
    auto banner = StoreSettingsService::getHeroImageUrl();
    figures.banner = co_await std::move(banner);
    co_return figures;
}

// A heading and its hint over a part of the card.
void addHeading(QVBoxLayout *layout, QWidget *parent, const QString &title, const QString &hint)
{
    // The gap sits above the title, so a heading stands closer to its own part than to the one
    // before. An empty hint adds no second line.
    layout->addSpacing(6);
    layout->addWidget(UiParts::text(title, parent, 11, true));
    if (!hint.isEmpty())
        layout->addWidget(UiParts::muted(hint, parent));
}
} // namespace

// The id ties several places together: it is compared with m_theme, passed to setStoreTheme(), and
// used for the card's object name and tone. Name, description and icon are for display and can
// change freely; a changed id would no longer match a theme already stored. The list is built
// once, so the reference stays valid.
const QList<StoreSettingsTab::Theme> &StoreSettingsTab::themes()
{
    static const QList<Theme> list{
        {QStringLiteral("classic"), QStringLiteral("Classic"), QStringLiteral("Elegant luxury look with warm gold tones"),
         QStringLiteral("\u2728")},
        {QStringLiteral("playful"), QStringLiteral("Playful"), QStringLiteral("Bright and colorful for toy & gift stores"),
         QStringLiteral("\U0001F9F8")},
        {QStringLiteral("modern"), QStringLiteral("Modern"), QStringLiteral("Minimal monochrome for fashion & garments"),
         QStringLiteral("\U0001F454")},
        {QStringLiteral("fresh"), QStringLiteral("Fresh"), QStringLiteral("Natural green tones for grocery & general"),
         QStringLiteral("\U0001F343")},
    };
    return list;
}

// Sets up the runner's callbacks before the first draw and the first load, since _bannerPanel()
// asks the runner whether an upload is running and _load() works through it.
StoreSettingsTab::StoreSettingsTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsTab"));
    m_runner = new ActionRunner(this);
    // A change made here reloads the tab before its message; while one runs, the sync buttons
    // show it and a second press does nothing.
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        auto reloading = _load();
        co_await std::move(reloading);
        // _load() shows or says its own failure, so there is no failure text left to pass on here.
        co_return std::nullopt;
    });
    m_runner->setBusyChanged([this](bool busy) { _setSyncing(busy); });
    // The banner's key is the one whose progress the page draws separately. The flag is not
    // needed, because _render() asks isUploading() for the current state.
    m_runner->setKeyBusyChanged([this](const QString &key, bool) {
        if (key == QLatin1String("banner"))
            _render();
    });
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    // m_loading starts as true, so this first draw puts up the loading panel, which stands until
    // _load() has an answer.
    _render();
    _load();
}

// The key must be the same text as in _uploadBanner() and in the key listener of the constructor.
// Otherwise the progress indicator would not appear or the page would not be redrawn for it.
bool StoreSettingsTab::isUploading() const
{
    return m_runner->isBusy(QStringLiteral("banner"));
}

// The tests run from left to right: settings loaded, slug present, slug not blank. A slug of
// spaces counts as none. Callers rely on a true answer before they dereference m_settings and its
// slug.
bool StoreSettingsTab::_hasSlug() const
{
    return m_settings && m_settings->catalogueSlug && !m_settings->catalogueSlug->trimmed().isEmpty();
}

QString StoreSettingsTab::publicLinkText() const
{
    if (!_hasSlug())
        return QStringLiteral("Not generated yet");
    return StoreSettingsService::publicCatalogueLink(*m_settings->catalogueSlug);
}

// The one wording for both share actions, so WhatsApp and the clipboard carry the same message.
// Without a slug it would end in "Not generated yet", which is why _linkPanel() offers the buttons
// only when there is one.
QString StoreSettingsTab::_shareText() const
{
    return QStringLiteral("Check out my store: ") + publicLinkText();
}

// Serves the first load, the retry and the reload after a change. On success the callback replaces
// all figures and redraws once; on failure the members keep their values, and whether m_settings
// is set decides between an error page and a message.
QCoro::Task<void> StoreSettingsTab::_load()
{
    auto loading = m_runner->load(&readFigures, [this](Figures figures) {
        m_settings = figures.settings;
        m_publishedCount = figures.publishedCount;
        m_openOrdersCount = figures.openOrdersCount;
        m_theme = figures.theme;
        m_banner = figures.banner;
        // Loading and failure are cleared before _render(), which tests both ahead of the settings
        // and would otherwise draw the loading or error panel over good figures.
        m_loading = false;
        m_failure.reset();
        _render();
    });
    const std::optional<QString> failure = co_await std::move(loading);
    // The callback has already drawn the page, so a success needs nothing more.
    if (!failure)
        co_return;
    // A first load that fails takes the page's place; a failed reload keeps what is shown.
    if (!m_settings) {
        m_loading = false;
        m_failure = failure;
        _render();
    } else {
        m_runner->say(*failure);
    }
}

// Rebuilds everything from the members. Pointers to widgets of an earlier draw must not be kept
// across this call, since UiParts::clear() empties the layout they stood in. Three states are
// possible: loading, failed first load, and the full page, tested in that order.
void StoreSettingsTab::_render()
{
    // The position has to be read before the old scroll area is cleared away. With no old page, as
    // on the first draw, it stays 0 and the page starts at the top.
    int scrolled = 0;
    if (auto *old = findChild<QScrollArea *>(QStringLiteral("settingsScroll")))
        scrolled = old->verticalScrollBar()->value();
    UiParts::clear(m_root);
    // The second half covers having neither settings nor a failure to show. Past this test and the
    // next one m_settings is set, and the code below, including _syncPanel(), dereferences it
    // without asking again.
    if (m_loading || (!m_settings && !m_failure)) {
        m_root->addWidget(UiParts::loadingPanel(this));
        return;
    }
    if (m_failure) {
        QWidget *panel = UiParts::errorPanel(this, *m_failure, [this] {
            // The failure goes and loading is set before the redraw, so the retry shows the
            // loading panel at once in place of the old error.
            m_failure.reset();
            m_loading = true;
            _render();
            _load();
        });
        panel->setObjectName(QStringLiteral("settingsLoadError"));
        m_root->addWidget(panel);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    QVBoxLayout *outer = UiParts::cardList(scroll, QStringLiteral("settingsColumn"));
    QWidget *host = outer->parentWidget();
    StoreParts::SectionCard card = StoreParts::sectionCard(host, QStringLiteral("Settings"),
                                                           QStringLiteral("Manage your store banner, theme, public link, and sync settings."));
    QWidget *body = card.frame;
    QVBoxLayout *layout = card.body;

    // 1. The store switch.
    auto *switchRow = new QHBoxLayout;
    auto *switchTexts = new QVBoxLayout;
    switchTexts->addWidget(UiParts::text(QStringLiteral("Enable DizuRovuraza"), body, 11, true));
    switchTexts->addWidget(UiParts::muted(QStringLiteral("Turn DizuRovuraza on or off for your business."), body));
    switchRow->addLayout(switchTexts, 1);
    auto *enabled = new ToggleSwitch(body);
    enabled->setObjectName(QStringLiteral("enableSwitch"));
    enabled->setAccessibleName(QStringLiteral("Enable DizuRovuraza"));
    // The value at the time of drawing, kept by the handler below as the stored one. A reload
    // draws a new switch with its own value.
    const bool on = m_settings->miniCommerceEnabled;
    enabled->setChecked(on);
    // However it is flipped, the switch shows the stored value until the reload after the change.
    connect(enabled, &ToggleSwitch::toggled, this, [this, enabled, on](bool wanted) {
        // A flip back to the stored value asks for no change.
        if (wanted == on)
            return;
        // Setting the switch back would emit toggled again and run this handler a second time.
        // With false stored, a press gives wanted = true: the switch goes quietly back to false,
        // and _toggleEnabled(true) asks for the change.
        const QSignalBlocker keep(enabled);
        enabled->setChecked(on);
        _toggleEnabled(wanted);
    });
    switchRow->addWidget(enabled, 0, Qt::AlignVCenter);
    layout->addLayout(switchRow);

    // 2. The banner.
    addHeading(layout, body, QStringLiteral("Store Banner"),
               QStringLiteral("Upload a banner image for your store hero section (16:9 ratio)"));
    layout->addWidget(_bannerPanel(body));

    // 3. The theme.
    addHeading(layout, body, QStringLiteral("Store Theme"), QStringLiteral("Choose a look for your public catalogue"));
    // One card for each entry of themes(), in that order; a theme added there appears here without
    // further work.
    for (const Theme &theme : themes())
        layout->addWidget(_themeCard(body, theme));

    // 4. The public link.
    layout->addSpacing(6);
    layout->addWidget(_linkPanel(body));

    // 5. The counts.
    auto *tiles = new QHBoxLayout;
    tiles->addWidget(StoreParts::statTile(body, QStringLiteral("Published Items"), QString::number(m_publishedCount),
                                          QStringLiteral("publishedCount")));
    tiles->addWidget(StoreParts::statTile(body, QStringLiteral("Open Orders"), QString::number(m_openOrdersCount),
                                          QStringLiteral("openOrdersCount")));
    layout->addLayout(tiles);

    // 6. The storefront synchronisation.
    layout->addWidget(_syncPanel(body));

    outer->addWidget(card.frame);
    outer->addStretch();
    m_root->addWidget(scroll);
    // The new content needs its full height first. A scroll bar clamps its value to its range, so
    // with a range still at 0 the remembered position would be lost and the page would jump to the
    // top on each redraw.
    scroll->widget()->adjustSize();
    scroll->verticalScrollBar()->setValue(scrolled);
}

// Builds the picture area with the upload control below it. The area has two looks, with a banner
// and without, and the control has two as well, idle and uploading; the two choices are
// independent, so a banner being replaced stays visible during the upload.
QWidget *StoreSettingsTab::_bannerPanel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("bannerPanel"));
    AppStyle::mark(panel, AppStyle::Hint);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    auto *picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("bannerPicture"));
    picture->setAlignment(Qt::AlignCenter);
    // 16:9, as the hint over the panel asks for: 480 / 16 = 30 and 270 / 9 = 30.
    // _showBannerImage() scales and crops to this size, so it has to be fixed before that call.
    picture->setFixedSize(480, 270);
    AppStyle::mark(picture, AppStyle::StoreBanner);
    // _showBannerImage() dereferences m_banner, so it may be called only when this holds.
    const bool held = m_banner && !m_banner->isEmpty();
    if (held) {
        _showBannerImage(picture);
        // The layout is set on the picture label itself, which places the delete button over the
        // image in the upper right corner.
        auto *corner = new QHBoxLayout(picture);
        corner->setContentsMargins(8, 8, 8, 8);
        corner->addStretch();
        QPushButton *remove = IconButton::glyphButton(AppGlyphs::bin, QStringLiteral("bannerDelete"), QStringLiteral("Remove banner"), 34, picture);
        connect(remove, &QPushButton::clicked, this, [this] { _removeBanner(); });
        corner->addWidget(remove, 0, Qt::AlignTop);
    } else {
        picture->setText(QStringLiteral("\U0001F5BC\nNo banner uploaded"));
    }
    column->addWidget(picture, 0, Qt::AlignHCenter);
    // While the upload runs the indicator takes the button's place, so the panel offers no way to
    // start a second one. The key listener in the constructor redraws the page at both ends of the
    // upload.
    if (isUploading()) {
        auto *progress = new CircularProgressIndicator(panel);
        progress->setObjectName(QStringLiteral("bannerUploading"));
        column->addWidget(progress, 0, Qt::AlignHCenter);
    } else {
        auto *upload = new QPushButton(QStringLiteral("\u21EA  ") + (held ? QStringLiteral("Change Banner") : QStringLiteral("Upload Banner")), panel);
        upload->setObjectName(QStringLiteral("bannerUpload"));
        AppStyle::mark(upload, AppStyle::OutlinedButton);
        connect(upload, &QPushButton::clicked, this, [this] { _pickHeroImage(); });
        column->addWidget(upload);
    }
    return panel;
}

// The selection is read from m_theme at drawing time. _selectTheme() changes that member and
// redraws, which moves the tick to the new card before the save has finished.
QWidget *StoreSettingsTab::_themeCard(QWidget *parent, const Theme &theme)
{
    const bool selected = theme.id == m_theme;
    auto *card = new PressableCard(parent);
    card->setObjectName(QStringLiteral("themeCard:") + theme.id);
    card->setProperty("selected", selected);
    AppStyle::mark(card, AppStyle::StoreThemeCard, theme.id);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    QLabel *icon = UiParts::text(theme.icon, card, 14, false, AppStyle::StoreThemeGlyph);
    AppStyle::setState(icon, "tone", theme.id);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(40, 40);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->addWidget(UiParts::text(theme.name, card, 11, true));
    texts->addWidget(UiParts::muted(theme.description, card));
    row->addLayout(texts, 1);
    if (selected) {
        QLabel *check = UiParts::text(AppGlyphs::check, card, 14, true, AppStyle::StoreThemeTick);
        AppStyle::setState(check, "tone", theme.id);
        check->setObjectName(QStringLiteral("themeSelected"));
        row->addWidget(check);
    }
    const QString id = theme.id;
    // The tap carries its own copy of the id and does not depend on the reference passed in.
    card->setOnTap([this, id] { _selectTheme(id); });
    return card;
}

QWidget *StoreSettingsTab::_linkPanel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("linkPanel"));
    AppStyle::mark(panel, AppStyle::Hint);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(UiParts::text(QStringLiteral("Public Catalogue Link"), panel, 11, true));
    QLabel *link = UiParts::text(publicLinkText(), panel, 10);
    link->setObjectName(QStringLiteral("publicLink"));
    link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(link);
    // Without a slug the panel shows the placeholder text alone, so there is no button that could
    // copy or send it as if it were a link.
    if (_hasSlug()) {
        auto *row = new QHBoxLayout;
        row->addWidget(StoreParts::shareButton(panel, QStringLiteral("\u2398"), QStringLiteral("Copy"), QStringLiteral("copy"),
                                               QStringLiteral("copyLink"), [this] { _copyLink(); }));
        row->addWidget(StoreParts::shareButton(panel, QStringLiteral("\U0001F4AC"), QStringLiteral("WhatsApp"),
                                               QStringLiteral("whatsApp"), QStringLiteral("whatsAppLink"),
                                               [this] { _shareOnWhatsApp(); }));
        row->addWidget(StoreParts::shareButton(panel, AppGlyphs::share, QStringLiteral("Share"), QStringLiteral("share"),
                                               QStringLiteral("shareLink"), [this] { _share(); }));
        column->addLayout(row);
    }
    return panel;
}

// Both sync buttons follow the one flag m_syncing: while it is set they are disabled and show an
// indicator. The preview button does not depend on it and stays usable.
QWidget *StoreSettingsTab::_syncPanel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("syncPanel"));
    AppStyle::mark(panel, AppStyle::Hint);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(UiParts::text(QStringLiteral("Sync Information"), panel, 11, true));
    // Label and object name of each button. The order matters: the loop below connects the first
    // entry to _linkRemoteBusiness() and the second to _syncPublishedItems().
    const QList<std::pair<QString, QString>> syncs{
        {QStringLiteral("Create / Link Remote Business"), QStringLiteral("linkRemoteButton")},
        {QStringLiteral("Sync Published Items"), QStringLiteral("syncItemsButton")}};
    for (int i = 0; i < 2; ++i) {
        // The text is left empty while syncing because the indicator is laid out inside the button
        // and would otherwise cover it.
        auto *button = new QPushButton(m_syncing ? QString() : syncs[i].first, panel);
        button->setObjectName(syncs[i].second);
        // Named also while its label gives way to the progress indicator.
        button->setAccessibleName(syncs[i].first);
        button->setEnabled(!m_syncing);
        button->setMinimumHeight(40);
        AppStyle::mark(button, AppStyle::StoreSync);
        if (m_syncing) {
            auto *inside = new QHBoxLayout(button);
            inside->setContentsMargins(0, 0, 0, 0);
            inside->addWidget(new CircularProgressIndicator(button), 0, Qt::AlignCenter);
        }
        if (i == 0)
            connect(button, &QPushButton::clicked, this, [this] { _linkRemoteBusiness(); });
        else
            connect(button, &QPushButton::clicked, this, [this] { _syncPublishedItems(); });
        column->addWidget(button);
    }
    auto *preview = new QPushButton(QStringLiteral("Preview Public Catalogue"), panel);
    preview->setObjectName(QStringLiteral("previewButton"));
    AppStyle::mark(preview, AppStyle::OutlinedButton);
    connect(preview, &QPushButton::clicked, this, [] { Navigator::push(new PreviewCatalogueScreen); });
    column->addWidget(preview);
    // A time that is absent or blank reads "Never" here and in the line below.
    QLabel *items = UiParts::muted(QStringLiteral("Last Items Sync: ") + StoreTexts::dateOrNever(m_settings->lastItemsSync), panel);
    items->setObjectName(QStringLiteral("lastItemsSync"));
    column->addWidget(items);
    QLabel *orders = UiParts::muted(QStringLiteral("Last Orders Fetch: ") + StoreTexts::dateOrNever(m_settings->lastOrdersFetch), panel);
    orders->setObjectName(QStringLiteral("lastOrdersFetch"));
    column->addWidget(orders);
    return panel;
}

// Called by the switch's handler with the wanted value, which is handed on to the service as it
// is.
QCoro::Task<void> StoreSettingsTab::_toggleEnabled(bool enabled)
{
    // The switch keeps showing the stored value: the reload after the change shows the new one,
    // and a refused change leaves it as it was.
    const ActionRunner::Action saving = [enabled]() -> QCoro::Task<QString> {
        auto saved = StoreSettingsService::setDizuRovurazaEnabled(enabled);
        co_await std::move(saved);
        // An empty text, where the banner and sync actions return a message to show.
        co_return QString();
    };
    auto running = m_runner->runAs(QStringLiteral("enabled"), saving, {}, QStringLiteral("Failed to update: "));
    co_await std::move(running);
}

// Only chooses the file; the upload is a task of its own with its own key, so the time spent in
// the picker does not count as uploading.
QCoro::Task<void> StoreSettingsTab::_pickHeroImage()
{
    UiParts::dropFocusWithin(window());
    auto picking = m_runner->load([] { return ItemImagePicker::pickImage(); }, [this](std::optional<QString> path) {
        // No path or an empty one ends here without an upload. The upload is started and not
        // awaited, and it reports its failures itself through runAs().
        if (path && !path->isEmpty())
            _uploadBanner(*path);
    });
    // Answered only while the tab is open.
    const std::optional<QString> failure = co_await std::move(picking);
    if (failure)
        m_runner->say(QStringLiteral("Failed to upload banner: ") + *failure);
}

// The path is taken by value because the caller's copy ends with its callback, while this
// coroutine goes on after its first suspension.
QCoro::Task<void> StoreSettingsTab::_uploadBanner(QString path)
{
    // Carries the new address from the action, which learns it, to the success step, which stores
    // it. The action's own return value is already taken by the message, and shared ownership lets
    // both lambdas hold the address.
    auto address = std::make_shared<QString>();
    const ActionRunner::Action uploading = [path, address]() -> QCoro::Task<QString> {
        auto sending = StoreSettingsService::uploadHeroImage(path);
        *address = co_await std::move(sending);
        co_return QStringLiteral("Banner uploaded successfully");
    };
    // m_banner changes only after the upload has succeeded, so a failed one leaves the earlier
    // banner in place.
    auto running = m_runner->runAs(QStringLiteral("banner"), uploading, [this, address] { m_banner = *address; },
                                   QStringLiteral("Failed to upload banner: "));
    co_await std::move(running);
}

// Fills the label from one of three states of m_bannerImage: unset while the picture is being
// read, null when it could not be read, otherwise the picture. Each redraw passes a new label, but
// the address check starts a read only when the banner has changed.
void StoreSettingsTab::_showBannerImage(QLabel *picture)
{
    // A copy, since m_banner can change while the read started below is still running.
    const QString address = *m_banner;
    if (address != m_bannerImageAddress) {
        // The picture arrives later and the tab draws again; it covers the area, or a broken
        // picture stands there.
        m_bannerImageAddress = address;
        // The picture of the earlier banner must not stand under the new address while the new one
        // is on its way.
        m_bannerImage.reset();
        // The callback does not capture the label, which a redraw may have replaced by then. It
        // stores the result and redraws, and the next pass comes back here with the same address
        // and a filled m_bannerImage.
        m_runner->load([address] { return DocumentImages::loadImageSafely(address); },
                       [this, address](std::optional<QImage> image) {
                           // If banner A is still being read when B takes its place, A's late
                           // answer finds B in m_bannerImageAddress and is dropped, so it cannot
                           // overwrite B's picture.
                           if (address != m_bannerImageAddress)
                               return; // another banner is shown now
                           // A missing result is stored as a null image and not left unset, which
                           // would show the waiting text for good.
                           m_bannerImage = image ? *image : QImage();
                           _render();
                       });
    }
    if (!m_bannerImage) {
        picture->setText(QStringLiteral("…"));
        return;
    }
    if (m_bannerImage->isNull()) {
        picture->setObjectName(QStringLiteral("bannerBroken"));
        picture->setText(QStringLiteral("\U0001F5BC\u20E0"));
        return;
    }
    // Scaled until it covers the area, then cut evenly on both sides. A 1000 x 1000 picture
    // becomes 480 x 480 and is copied from y = (480 - 270) / 2 = 105; a 1200 x 270 one keeps its
    // size and is copied from x = (1200 - 480) / 2 = 360.
    const QPixmap pixmap = QPixmap::fromImage(*m_bannerImage)
                               .scaled(picture->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    picture->setPixmap(pixmap.copy((pixmap.width() - picture->width()) / 2, (pixmap.height() - picture->height()) / 2,
                                   picture->width(), picture->height()));
}

// Leaves m_banner alone: the reload after the change reads it again, so a refused removal keeps
// the banner on the page.
QCoro::Task<void> StoreSettingsTab::_removeBanner()
{
    const ActionRunner::Action removing = []() -> QCoro::Task<QString> {
        auto removed = StoreSettingsService::removeHeroImage();
        co_await std::move(removed);
        co_return QStringLiteral("Banner removed");
    };
    auto running = m_runner->run(removing, {}, QStringLiteral("Failed: "));
    co_await std::move(running);
}

// Shows the new theme first and saves it afterwards. The runner gets the steps separately: apply,
// take back, save, and the message for success. The id is taken by value because these steps run
// after the caller has returned.
QCoro::Task<void> StoreSettingsTab::_selectTheme(QString id)
{
    // Has to be read before the run starts, since the apply step overwrites m_theme and the
    // take-back step needs the old value.
    const QString previous = m_theme;
    const ActionRunner::Action saving = [id]() -> QCoro::Task<QString> {
        auto saved = StoreSettingsService::setStoreTheme(id);
        co_await std::move(saved);
        co_return QString();
    };
    auto running = m_runner->runOptimistic(
        QStringLiteral("theme"),
        [this, id] {
            m_theme = id;
            _render();
        },
        [this, previous] {
            m_theme = previous;
            _render();
        },
        saving,
        [this, id] {
            // An id that is not in themes() is shown as it is.
            QString name = id;
            for (const Theme &theme : themes())
                if (theme.id == id)
                    name = theme.name;
            MessageBar::Options shortly;
            shortly.durationMs = 1000;
            MessageBar::show(this, QStringLiteral("Theme changed to ") + name, shortly);
        },
        QStringLiteral("Failed to save theme: "));
    co_await std::move(running);
}

// Called by the runner when its work starts and ends. The whole page is redrawn because the sync
// buttons are built differently in the two states; _render() keeps the scroll position.
void StoreSettingsTab::_setSyncing(bool syncing)
{
    m_syncing = syncing;
    _render();
}

// The remote business comes first and the token second, because the token is sent to that
// business. If either step throws, the success text is not reached and the failure is reported
// with "Error: ".
QCoro::Task<void> StoreSettingsTab::_linkRemoteBusiness()
{
    const ActionRunner::Action linking = []() -> QCoro::Task<QString> {
        auto ensuring = StoreSettingsService::ensureRemoteBusiness();
        const QString remoteId = co_await std::move(ensuring);
        auto token = FcmService::syncCurrentTokenToRemoteBusiness();
        co_await std::move(token);
        co_return QStringLiteral("Remote business ready: ") + remoteId;
    };
    auto running = m_runner->run(linking, {}, QStringLiteral("Error: "));
    co_await std::move(running);
}

// Runs without a key of its own, like linking and removing the banner, and leaves the new sync
// time to the reload that follows.
QCoro::Task<void> StoreSettingsTab::_syncPublishedItems()
{
    const ActionRunner::Action syncing = []() -> QCoro::Task<QString> {
        auto synced = CataloguePublishingService::syncPublishedItemsToSupabase();
        co_await std::move(synced);
        co_return QStringLiteral("Published items synced successfully");
    };
    auto running = m_runner->run(syncing, {}, QStringLiteral("Sync error: "));
    co_await std::move(running);
}

// Copies the bare link, to be pasted into an address field; _share() copies the whole sentence.
void StoreSettingsTab::_copyLink()
{
    QApplication::clipboard()->setText(publicLinkText());
    MessageBar::Options options;
    options.durationMs = 2000;
    MessageBar::show(this, QStringLiteral("Store link copied!"), options);
}

QCoro::Task<void> StoreSettingsTab::_shareOnWhatsApp()
{
    // Nobody addressed: the user picks the chat.
    auto launching = UrlLauncher::launch(ChatLinks::chatUrl(QString(), _shareText()));
    co_await std::move(launching);
}

void StoreSettingsTab::_share()
{
    // This desktop has no share sheet: the message goes to the clipboard, ready to paste.
    QApplication::clipboard()->setText(_shareText());
    MessageBar::show(this, QStringLiteral("Store link ready to share: copied to the clipboard"));
}
