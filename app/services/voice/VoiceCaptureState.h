#pragma once

#include "models/Customer.h"
#include "models/Item.h"
#include "models/VoiceInvoiceDraft.h"
#include "services/voice/SpeechRecognizer.h"
#include "services/voice/VoiceCaptureStep.h"
#include "services/voice/VoiceCommand.h"
#include "services/voice/VoiceHearing.h"
#include "services/voice/VoiceMatch.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// What voice capture holds while the sheet is open: the customers and items it matches against,
// the flow from customer to items and quantities, the draft built so far, and the listening
// session with the recogniser. It writes nothing to the backend. The sheet owns it and shows
// its fields; `changed` says when any of them moved. Actions that first stop the recogniser go
// on only while the state (and so its sheet) still exists.
class VoiceCaptureState : public QObject {
    Q_OBJECT
public:
    explicit VoiceCaptureState(QObject *parent = nullptr);
    ~VoiceCaptureState() override;

    // Loaded once when the sheet opens.
    bool loading() const { return m_loading; }
    const QList<Customer> &customers() const { return m_customers; }
    const QList<Item> &items() const { return m_items; }

    VoiceCaptureStep step() const { return m_step; }
    const VoiceInvoiceDraft &draft() const { return m_draft; }
    const QList<VoiceMatch<Customer>> &customerMatches() const { return m_customerMatches; }
    const QList<VoiceMatch<Item>> &itemMatches() const { return m_itemMatches; }
    const std::optional<Item> &pendingItem() const { return m_pendingItem; }
    bool manualPickerOpen() const { return m_manualPicker; }
    const QList<Item> &manualResults() const { return m_manualResults; }
    const QString &searchText() const { return m_searchText; }
    // Quantities heard without certainty, offered for the pending item (best first).
    const QList<double> &quantityChoices() const { return m_quantityChoices; }
    // A command heard without certainty, waiting for the user's yes.
    const std::optional<VoiceCommand> &pendingCommand() const { return m_pendingCommand; }
    bool summaryExpanded() const { return m_summaryExpanded; }

    bool speechAvailable() const { return m_speechAvailable; }
    bool listening() const { return m_listening; }
    bool active() const { return m_active; }
    double soundLevel() const { return m_soundLevel; }
    const QString &liveTranscript() const { return m_liveTranscript; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    const QString &hint() const { return m_hint; }
    const QList<SpeechRecognizer::Locale> &localeCandidates() const { return m_localeCandidates; }
    const SpeechRecognizer::Locale &currentLocale() const { return m_currentLocale; }
    const QString &lastTranscript() const { return m_lastTranscript; }

    // Loads the customers and items, then prepares the recogniser.
    QCoro::Task<void> loadAndPrepare();
    // With the lists loaded: listens to the recogniser and asks whether it can hear.
    QCoro::Task<void> prepare(QList<Customer> customers, QList<Item> items);

    // The orb's tap.
    QCoro::Task<void> toggleListening();

    // The actions, by voice or by tap.
    QCoro::Task<void> selectCustomer(Customer customer);
    QCoro::Task<void> skipCustomer();
    QCoro::Task<void> selectItem(Item item);
    QCoro::Task<void> changePendingItem();
    QCoro::Task<void> openManualItemPicker(QString text);
    void updateManualItemSearch(const QString &text);
    QList<Item> filterManualItems(const QString &query) const;
    void removeLine(int position);
    // One of the offered quantities, for the pending item.
    void chooseQuantity(double quantity);
    // The user's answer to a command heard without certainty.
    void confirmPendingCommand();
    void dismissPendingCommand();
    void toggleSummary();
    QCoro::Task<void> startOver();
    // Ends capture: the sheet closes with `draft` (none: without a result).
    QCoro::Task<void> endCapture(std::optional<VoiceInvoiceDraft> draft);

    // Sent when the application stops being in front.
    void applicationStateChanged(Qt::ApplicationState state);

signals:
    void changed();
    void closeRequested(const std::optional<VoiceInvoiceDraft> &draft);

private:
    // The recogniser's callbacks, as the channel delivers them.
    void _handleCallback(const QString &method, const QVariant &argument);
    void _handleTextRecognition(const QString &json);
    void _handleWindowsStatus(const QString &status);
    void _handleSpeechError(const QString &error);
    bool _advanceLocaleCandidate();

    // Asks a running session to stop; answers whether the state still exists afterwards.
    QCoro::Task<bool> _stopActiveListeningSession();
    QCoro::Task<bool> _teardownSpeech();

    // A final transcript, and the steps it may lead to. A transcript alone is taken as heard
    // for sure; a hearing carries how sure the recogniser was and what else it may have heard.
    void _consumeTranscript(const QString &text);
    void _consumeHearing(const VoiceHearing &hearing);
    void _handleVoiceCommand(VoiceCommand command);
    void _handleCustomerTranscript(const QString &text);
    void _handleItemTranscript(const QString &text);
    void _handleQuantityTranscript(const QString &text);
    void _handleCustomerHearing(const VoiceHearing &hearing);
    void _handleItemHearing(const VoiceHearing &hearing);
    void _handleQuantityHearing(const VoiceHearing &hearing);

    // Stops a running session, then makes `change` while the state still exists.
    QCoro::Task<void> _afterStopping(std::function<void()> change);
    void _setHint(const QString &hint);
    void _clearItemChoices();
    void _offerItems(const QList<VoiceMatch<Item>> &matches, bool sure);
    void _openPickerForUnheardItem();
    void _explainNotUnderstood();
    void _addQuantity(double quantity);
    // Starts an action whose end nobody waits for (a command heard in a callback).
    static void _detach(QCoro::Task<void> task);

    bool m_loading = true;
    QList<Customer> m_customers;
    QList<Item> m_items;
    VoiceCaptureStep m_step = VoiceCaptureStep::customer;
    VoiceInvoiceDraft m_draft;
    QList<VoiceMatch<Customer>> m_customerMatches;
    QList<VoiceMatch<Item>> m_itemMatches;
    std::optional<Item> m_pendingItem;
    bool m_manualPicker = false;
    QList<Item> m_manualResults;
    QString m_searchText;
    QList<double> m_quantityChoices;
    std::optional<VoiceCommand> m_pendingCommand;
    bool m_summaryExpanded = false;

    bool m_speechAvailable = false;
    bool m_listening = false;
    bool m_active = false;
    double m_soundLevel = 0;
    QString m_liveTranscript;
    std::optional<QString> m_errorText;
    QString m_hint;
    QList<SpeechRecognizer::Locale> m_localeCandidates;
    int m_localeIndex = 0;
    SpeechRecognizer::Locale m_currentLocale;
    QString m_lastTranscript;
    bool m_tearingDown = false;
};
