#pragma once

#include "models/VoiceInvoiceDraft.h"

#include <QCoroTask>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>
#include <optional>

class DraftSummaryCard;
class ErrorBanner;
class ListeningDot;
class ManualItemPicker;
class PrimaryButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;
class QVBoxLayout;
class StatusHint;
class VoiceCaptureState;
enum class VoiceCaptureStep;
class VoiceOrb;
class VoiceStepIndicator;

// Dictating the start of a sales invoice: the customer, then each item and its quantity, by
// voice or by tapping. It writes nothing; "Review Invoice" closes it with the draft, which the
// opener hands to the invoice editor. Any other close gives nothing.
class VoiceInvoiceCaptureSheet : public QWidget {
    Q_OBJECT
public:
    VoiceInvoiceCaptureSheet();
    ~VoiceInvoiceCaptureSheet() override;

    // Shows the sheet over `context`'s window and answers its draft, if the user asked to
    // review one.
    static QCoro::Task<std::optional<VoiceInvoiceDraft>> open(QWidget *context);

    VoiceCaptureState *state() const { return m_state; }

    // The step indicator's position for a step (0 customer, 1 item, 2 quantity).
    static int activeStepIndex(VoiceCaptureStep step);

private:
    QWidget *_buildBody();
    QWidget *_buildHeader();
    QWidget *_buildMicArea();
    QWidget *_buildBottomRow();
    QWidget *_buildCommandQuestion();
    void _render();
    void _renderLiveTranscriptArea();
    void _renderDynamicContent();
    void _renderStepCopy();
    void _showVoiceTipsSheet();

    VoiceCaptureState *m_state = nullptr;
    QVariantAnimation *m_pulse = nullptr;
    QVariantAnimation *m_ripple = nullptr;
    QVariantAnimation *m_entry = nullptr;
    int m_shownStep = -1;

    QStackedWidget *m_pages = nullptr;
    QPointer<QGraphicsOpacityEffect> m_bodyFade; // gone once the body has faded in
    VoiceStepIndicator *m_stepIndicator = nullptr;
    QWidget *m_stepCopy = nullptr;
    QLabel *m_stepTitle = nullptr;
    QLabel *m_stepSubtitle = nullptr;
    QWidget *m_transcriptCard = nullptr;
    ListeningDot *m_listeningDot = nullptr;
    QLabel *m_heardDot = nullptr;
    QLabel *m_transcriptHeading = nullptr;
    QLabel *m_transcriptText = nullptr;
    StatusHint *m_hint = nullptr;
    ErrorBanner *m_error = nullptr;
    QWidget *m_dynamic = nullptr;
    QVBoxLayout *m_dynamicLayout = nullptr;
    ManualItemPicker *m_manualPicker = nullptr;
    DraftSummaryCard *m_summary = nullptr;
    VoiceOrb *m_orb = nullptr;
    QLabel *m_micCaption = nullptr;
    QPushButton *m_startOver = nullptr;
    PrimaryButton *m_review = nullptr;
};
