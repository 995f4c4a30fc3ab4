#pragma once

#include "models/DizuRovurazaSettings.h"

#include <QCoroTask>
#include <QString>
#include <QImage>
#include <QWidget>
#include <optional>

class ActionRunner;
class QLabel;
class QVBoxLayout;

// The store's settings: the on/off switch, the banner, the theme, the public link with its
// share actions, the two counts and the storefront synchronisation. Its five figures are read
// one after the other; a reload keeps the page until they arrive.
class StoreSettingsTab : public QWidget {
    Q_OBJECT
public:
    // What one load reads.
    struct Figures;
    // A storefront theme; its id is also the tone its card is drawn in.
    struct Theme {
        QString id, name, description, icon;
    };
    static const QList<Theme> &themes();

    explicit StoreSettingsTab(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSyncing() const { return m_syncing; }
    bool isUploading() const;
    const std::optional<DizuRovurazaSettings> &settings() const { return m_settings; }
    QString selectedTheme() const { return m_theme; }
    std::optional<QString> bannerUrl() const { return m_banner; }
    // The catalogue site's base address, "/?slug=" and the slug; "Not generated yet" without one.
    QString publicLinkText() const;

    QCoro::Task<void> _load();
    QCoro::Task<void> _toggleEnabled(bool enabled);
    QCoro::Task<void> _pickHeroImage();
    QCoro::Task<void> _uploadBanner(QString path);
    QCoro::Task<void> _removeBanner();
    QCoro::Task<void> _selectTheme(QString id);
    QCoro::Task<void> _linkRemoteBusiness();
    QCoro::Task<void> _syncPublishedItems();
    void _copyLink();
    QCoro::Task<void> _shareOnWhatsApp();
    void _share();

private:
    void _render();
    QWidget *_bannerPanel(QWidget *parent);
    // The banner's picture in `picture`, read once per banner address.
    void _showBannerImage(QLabel *picture);
    QWidget *_themeCard(QWidget *parent, const Theme &theme);
    QWidget *_linkPanel(QWidget *parent);
    QWidget *_syncPanel(QWidget *parent);
    bool _hasSlug() const;
    QString _shareText() const;
    void _setSyncing(bool syncing);

    std::optional<DizuRovurazaSettings> m_settings;
    bool m_loading = true;
    std::optional<QString> m_failure;
    int m_publishedCount = 0;
    int m_openOrdersCount = 0;
    QString m_theme = QStringLiteral("classic");
    std::optional<QString> m_banner;
    QString m_bannerImageAddress;
    std::optional<QImage> m_bannerImage; // a null image: the picture could not be read
    bool m_syncing = false;
    ActionRunner *m_runner;
    QVBoxLayout *m_root;
};
