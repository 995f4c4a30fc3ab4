#pragma once

#include "models/BusinessProfile.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>
#include <optional>
#include <functional>

class EditorFrame;
class QComboBox;
class QLabel;
class QLineEdit;
class QPixmap;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class ToggleSwitch;

// The billing identity of the active business: identity and contact texts, state, numbering
// series with their next-number previews, bank details, signature and stamp, notes. The body of
// "Settings"; in onboarding mode the page right after a business is created, which opens the
// workspace once saved.
class BusinessProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit BusinessProfileScreen(bool onboarding = false, QWidget *parent = nullptr);

    bool isLoading() const;
    bool isSaving() const;
    const std::optional<BusinessProfile> &loadedProfile() const { return m_profile; }
    QString signatureImage() const { return m_signatureImage; }
    QString stampImage() const { return m_stampImage; }
    // The profile the form would save now (numbering normalised; images as they stand).
    BusinessProfile formProfile() const;

    QCoro::Task<void> save();
    // Told after a save that renamed the business, once the signed-in context holds the new
    // name, so the frame around this page can show it.
    void setOnRenamed(std::function<void()> onRenamed) { m_onRenamed = std::move(onRenamed); }

private:
    // The form, once the profile it shows has loaded.
    void _buildForm();
    // A section of the form, its card named `objectName`.
    QVBoxLayout *_section(const QString &title, const QString &objectName);
    void _buildIdentitySection();
    void _buildSeriesSection();
    void _buildQuotationSection();
    void _buildBankSection();
    void _buildAssetSection();
    // The widgets of the signature or of the stamp.
    struct AssetPart {
        QLabel *line = nullptr;
        QPushButton *upload = nullptr;
        QWidget *box = nullptr;
        QLabel *preview = nullptr;
        QPushButton *remove = nullptr;
    };
    AssetPart _addAssetPart(QVBoxLayout *layout, bool signature);
    void _refreshAsset(bool signature);
    static void _placePicture(QLabel *image, const QPixmap &pixmap, const QString &fallback);
    QString &_assetMode(bool signature) { return signature ? m_signatureMode : m_stampMode; }
    const QString &_assetMode(bool signature) const { return signature ? m_signatureMode : m_stampMode; }
    QString &_assetImage(bool signature) { return signature ? m_signatureImage : m_stampImage; }
    void _buildNotesSections();
    QLineEdit *_seriesField(QVBoxLayout *into, const QString &key, const QString &label, const QString &hint,
                            const QString &value, bool number);
    void _refreshPreviews();
    void _refreshAssets();
    // The saved profile as the database now holds it, then what it says; a failed copy to the
    // online store is said with it.
    void _showSaved(const BusinessProfile &loaded, const BusinessProfile &profile,
                    const std::optional<QString> &storefrontFailure);
    QString _text(const QString &key) const;
    // The form as one text, for the unsaved-changes guard: what is typed and chosen as it stands.
    QString _formText() const;
    // The picture's stored address; a picture on this device is uploaded first.
    static QCoro::Task<QString> _persistedAssetUrl(QString image, bool signature);
    QCoro::Task<void> _pickImage(bool signature);
    QCoro::Task<void> _openSignatureDraw();

    static bool _isRemoteAssetUrl(const QString &text);

    const bool m_onboarding;
    std::function<void()> m_onRenamed;
    EditorFrame *m_frame;
    std::optional<BusinessProfile> m_profile;
    QString m_state;
    QString m_signatureMode = QStringLiteral("none");
    QString m_stampMode = QStringLiteral("none");
    QString m_signatureImage;
    QString m_stampImage;

    QHash<QString, QWidget *> m_fields; // by profile column
    QList<std::pair<QString, QString>> m_numberFields; // the series' number columns, with their labels
    QLabel *m_intro = nullptr;
    QLabel *m_gstPreview = nullptr;
    QLabel *m_nonGstPreview = nullptr;
    QLabel *m_quotationPreview = nullptr;
    QComboBox *m_statePicker = nullptr;
    AssetPart m_signature;
    AssetPart m_stamp;
    QPushButton *m_drawSignature = nullptr;
    ToggleSwitch *m_noteSwitch = nullptr;
};
