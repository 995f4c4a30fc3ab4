/*
 * Presents a voice capture session: the widgets are built once, and the session object m_state
 * holds the data they show. User actions are forwarded to m_state, and its changed signal leads to
 * _render, which reads the whole state again and updates the widgets. Nothing here edits the draft
 * directly. When m_state asks to close, the sheet closes with the draft or with an empty answer,
 * which open() hands to its awaiting caller. Page 0 of the stack is the spinner and page 1 the
 * body.
 */
#include "screens/voice/VoiceInvoiceCaptureSheet.h"

#include "screens/voice/DraftSummaryCard.h"
#include "screens/voice/ErrorBanner.h"
#include "screens/voice/ListeningDot.h"
#include "screens/voice/ManualItemPicker.h"
#include "screens/voice/PendingItemCard.h"
#include "screens/voice/StatusHint.h"
#include "screens/voice/SubtleAction.h"
#include "screens/voice/VoiceMatchList.h"
#include "screens/voice/VoiceOrb.h"
#include "screens/voice/VoiceRowText.h"
#include "screens/voice/VoiceStepCopy.h"
#include "screens/voice/VoiceStepIndicator.h"
#include "screens/voice/VoiceTipsSheet.h"
#include "services/voice/VoiceCaptureState.h"
#include "theme/AppStyle.h"
#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"
#include "widgets/BottomSheet.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/IconButton.h"
#include "widgets/PrimaryButton.h"
#include "widgets/Text.h"
#include "widgets/UiParts.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    return label;
}

} // namespace

// The enum's numeric value serves as an index into VoiceStepCopy, here and in _renderStepCopy, so
// the order of the steps and that table have to change together.
int VoiceInvoiceCaptureSheet::activeStepIndex(VoiceCaptureStep step)
{
    return VoiceStepCopy::indicatorIndexAt(static_cast<int>(step));
}

// The order matters: m_state and the two looping animations must exist before _buildBody, because
// the widgets built there connect to the first and are handed the others.
VoiceInvoiceCaptureSheet::VoiceInvoiceCaptureSheet()
    : m_state(new VoiceCaptureState(this))
{
    setObjectName(QStringLiteral("voiceInvoiceCaptureSheet"));
    m_pulse = VoiceOrb::makePulse(this);
    m_ripple = VoiceOrb::makeRipple(this);
    m_entry = new QVariantAnimation(this);
    m_entry->setDuration(380);
    m_entry->setStartValue(0.0);
    m_entry->setEndValue(1.0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget;
    auto *loading = new QWidget;
    loading->setFixedHeight(320);
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *spinner = new CircularProgressIndicator;
    spinner->setObjectName(QStringLiteral("voiceLoading"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_pages->addWidget(loading);
    // The body has to be the second page, since _render and the end of the entry fade both reach
    // it as index 1.
    m_pages->addWidget(_buildBody());
    layout->addWidget(m_pages);

    connect(m_state, &VoiceCaptureState::changed, this, &VoiceInvoiceCaptureSheet::_render);
    // A session that ends without a draft answers with an invalid QVariant, which open()
    // recognises because it cannot be converted to a draft.
    connect(m_state, &VoiceCaptureState::closeRequested, this, [this](const std::optional<VoiceInvoiceDraft> &draft) {
        BottomSheet::close(this, draft ? QVariant::fromValue(*draft) : QVariant());
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_state, &VoiceCaptureState::applicationStateChanged);
    // The opacity effect belongs to the body and is deleted when the fade ends, so m_bodyFade has
    // to read as null from then on. _renderStepCopy uses the same test to tell whether the body is
    // still fading.
    connect(m_entry, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_bodyFade)
            m_bodyFade->setOpacity(value.toDouble());
    });
    // Effects do not nest: the body's fade goes once it is done, before any step copy fades.
    connect(m_entry, &QVariantAnimation::finished, this, [this] { m_pages->widget(1)->setGraphicsEffect(nullptr); });

    m_pulse->start();
    m_ripple->start();
    m_entry->start();
    // Rendering once here fills the labels or shows the spinner before any signal has arrived.
    // Loading starts last, when the widgets and connections that its changes rely on are in place.
    _render();
    m_state->loadAndPrepare();
}

VoiceInvoiceCaptureSheet::~VoiceInvoiceCaptureSheet() = default;

// Suspends until the sheet has closed and then works from the answer alone, without touching the
// sheet again. An answer that holds no draft becomes nullopt, so callers can treat it as a
// cancelled capture.
QCoro::Task<std::optional<VoiceInvoiceDraft>> VoiceInvoiceCaptureSheet::open(QWidget *context)
{
    auto showing = BottomSheet::open(context, new VoiceInvoiceCaptureSheet, {0.94, 0.5, 0.94});
    const QVariant answer = co_await std::move(showing);
    if (!answer.canConvert<VoiceInvoiceDraft>())
        co_return std::nullopt;
    co_return answer.value<VoiceInvoiceDraft>();
}

// Most widgets here are created without a parent and get one, and with it an owner, when they are
// added to a layout, scroll area or stack. Texts that depend on the session start empty and are
// filled by _render.
QWidget *VoiceInvoiceCaptureSheet::_buildBody()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("voiceBody"));
    m_bodyFade = new QGraphicsOpacityEffect(body);
    // The body starts fully transparent, and m_entry raises it to full opacity over 380 ms.
    m_bodyFade->setOpacity(0);
    body->setGraphicsEffect(m_bodyFade);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(12);
    column->addWidget(_buildHeader());

    m_stepIndicator = new VoiceStepIndicator;
    column->addWidget(m_stepIndicator);

    m_stepCopy = new QWidget;
    auto *copy = new QVBoxLayout(m_stepCopy);
    copy->setContentsMargins(0, 0, 0, 0);
    copy->setSpacing(2);
    m_stepTitle = wrapped(Text::label({}, 20, QFont::Bold, AppColors::darkText));
    m_stepTitle->setObjectName(QStringLiteral("voiceStepTitle"));
    m_stepSubtitle = wrapped(Text::label({}, 13, QFont::Normal, AppColors::mutedText));
    copy->addWidget(m_stepTitle);
    copy->addWidget(m_stepSubtitle);
    column->addWidget(m_stepCopy);

    auto *scroll = new QScrollArea;
    // The content follows the width of the viewport, so the word-wrapped labels break their lines
    // instead of running off to the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // It takes the room the rest leaves, never asks for its content's height: the sheet wraps
    // its words, so its own scroll area would otherwise grow to hold all of this and push the
    // mic and the bottom buttons out of view on a short window.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // With an ignored size hint the area could shrink to nothing, so this keeps some of the
    // content visible.
    scroll->setMinimumHeight(120);
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    m_transcriptCard = new QFrame;
    m_transcriptCard->setObjectName(QStringLiteral("voiceTranscriptCard"));
    AppStyle::mark(m_transcriptCard, AppStyle::Card);
    auto *transcript = new QVBoxLayout(m_transcriptCard);
    auto *heading = new QHBoxLayout;
    // Two dots share this place in the row, and _renderLiveTranscriptArea shows one or the other:
    // the moving one while listening, the still one otherwise.
    m_listeningDot = new ListeningDot(m_pulse);
    m_heardDot = wrapped(Text::label(QStringLiteral("\u25CF"), 10, QFont::Normal, AppColors::mutedText));
    m_transcriptHeading = wrapped(Text::label({}, 12, QFont::Bold, AppColors::mutedText));
    heading->addWidget(m_listeningDot);
    heading->addWidget(m_heardDot);
    heading->addWidget(m_transcriptHeading, 1);
    transcript->addLayout(heading);
    m_transcriptText = wrapped(Text::label({}, 16, QFont::Normal, AppColors::darkText));
    m_transcriptText->setObjectName(QStringLiteral("voiceLiveTranscript"));
    transcript->addWidget(m_transcriptText);
    stack->addWidget(m_transcriptCard);

    m_hint = new StatusHint({});
    stack->addWidget(m_hint);
    m_error = new ErrorBanner({});
    stack->addWidget(m_error);

    // Holds whatever the current moment calls for, such as matches, a question or an action.
    // _renderDynamicContent empties and refills it on each render, so widgets in it cannot keep
    // focus or other state of their own.
    m_dynamic = new QWidget;
    m_dynamicLayout = new QVBoxLayout(m_dynamic);
    m_dynamicLayout->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_dynamic);

    // Kept across renders so typing in its field keeps the focus.
    m_manualPicker = new ManualItemPicker;
    connect(m_manualPicker, &ManualItemPicker::textEdited, m_state, &VoiceCaptureState::updateManualItemSearch);
    // The clear button does not count as typing, so the empty search is passed on separately.
    connect(m_manualPicker, &ManualItemPicker::cleared, m_state, [this] { m_state->updateManualItemSearch({}); });
    // The picker reports a choice through the event loop, so the results may have changed by the
    // time it arrives. The index is therefore checked against the list as it is now.
    connect(m_manualPicker, &ManualItemPicker::selected, m_state, [this](int index) {
        if (index >= 0 && index < m_state->manualResults().size())
            m_state->selectItem(m_state->manualResults().at(index));
    });
    stack->addWidget(m_manualPicker);

    m_summary = new DraftSummaryCard;
    connect(m_summary, &DraftSummaryCard::toggleRequested, m_state, &VoiceCaptureState::toggleSummary);
    connect(m_summary, &DraftSummaryCard::removeRequested, m_state, &VoiceCaptureState::removeLine);
    stack->addWidget(m_summary);
    // Takes up the spare height, so that short content stays at the top.
    stack->addStretch(1);
    scroll->setWidget(content);
    // The sheet's own white shows through.
    AppStyle::mark(scroll, AppStyle::Transparent);
    // The viewport and the content are widgets of their own, so marking the scroll area alone
    // would not cover them.
    AppStyle::mark(scroll->viewport(), AppStyle::Transparent);
    AppStyle::mark(content, AppStyle::Transparent);
    column->addWidget(scroll, 1);

    column->addWidget(_buildMicArea());
    column->addWidget(_buildBottomRow());
    return body;
}

QWidget *VoiceInvoiceCaptureSheet::_buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(wrapped(Text::label(QStringLiteral("\u223F  Voice Assistant"), 14, QFont::Bold, AppColors::brand)));
    row->addStretch(1);
    auto *close = new QPushButton;
    IconButton::makeTitleAction(close, AppGlyphs::close, QStringLiteral("voiceClose"), QStringLiteral("Close"));
    // The button asks the session to end rather than closing the sheet itself, so cancelling and
    // reviewing go through the same endCapture call and differ only in whether a draft is passed.
    connect(close, &QAbstractButton::clicked, m_state, [this] { m_state->endCapture(std::nullopt); });
    row->addWidget(close);
    return header;
}

QWidget *VoiceInvoiceCaptureSheet::_buildMicArea()
{
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_orb = new VoiceOrb(m_pulse, m_ripple);
    m_orb->setObjectName(QStringLiteral("voiceOrb"));
    connect(m_orb, &VoiceOrb::tapped, m_state, [this] { m_state->toggleListening(); });
    column->addWidget(m_orb, 0, Qt::AlignHCenter);
    m_micCaption = wrapped(Text::label({}, 13, QFont::Bold, AppColors::mutedText));
    m_micCaption->setObjectName(QStringLiteral("voiceMicCaption"));
    m_micCaption->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_micCaption);
    // A single ampersand in a button's text would mark a keyboard shortcut, so it is doubled to
    // appear as one.
    auto *tips = new QPushButton(AppGlyphs::info + QStringLiteral("  Voice commands && tips"));
    tips->setObjectName(QStringLiteral("voiceTips"));
    tips->setFlat(true);
    tips->setCursor(Qt::PointingHandCursor);
    connect(tips, &QPushButton::clicked, this, &VoiceInvoiceCaptureSheet::_showVoiceTipsSheet);
    column->addWidget(tips, 0, Qt::AlignHCenter);
    return area;
}

QWidget *VoiceInvoiceCaptureSheet::_buildBottomRow()
{
    auto *bottom = new QWidget;
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    m_startOver = new QPushButton(QStringLiteral("Start Over"));
    m_startOver->setObjectName(QStringLiteral("voiceStartOver"));
    AppStyle::mark(m_startOver, AppStyle::OutlinedButton);
    m_startOver->setMinimumHeight(48);
    connect(m_startOver, &QPushButton::clicked, m_state, [this] { m_state->startOver(); });
    m_review = new PrimaryButton(QStringLiteral("Review Invoice"));
    m_review->setObjectName(QStringLiteral("voiceReviewInvoice"));
    m_review->setIconText(QStringLiteral("\u2192"));
    // The draft is read at the moment of the press, not when the button is built. _render keeps
    // the button disabled while the draft has no lines.
    m_review->setOnPressed([this] { m_state->endCapture(m_state->draft()); });
    row->addWidget(m_startOver, 1);
    row->addWidget(m_review, 1);
    return bottom;
}

// Runs on each change of the session and derives what is shown from the state, so it can be called
// any number of times. While loading it only switches to the spinner page and leaves the body as
// it was.
void VoiceInvoiceCaptureSheet::_render()
{
    const VoiceCaptureState &state = *m_state;
    m_pages->setCurrentIndex(state.loading() ? 0 : 1);
    if (state.loading())
        return;
    _renderStepCopy();
    _renderLiveTranscriptArea();
    m_error->setText(state.errorText().value_or(QString()));
    // An error that is present but empty counts as no error, so an empty red box never appears.
    m_error->setVisible(state.errorText().has_value() && !state.errorText()->isEmpty());
    _renderDynamicContent();

    const VoiceInvoiceDraft &draft = state.draft();
    // An item still waiting for its quantity counts as captured, although the draft does not
    // contain it yet. With just a customer or such an item, the summary shows and Start Over is
    // enabled, but Review Invoice stays disabled until there is a line.
    const bool anythingCaptured = draft.customer || !draft.lines.isEmpty() || state.pendingItem();
    m_summary->setVisible(anythingCaptured);
    m_summary->setDraft(draft);
    m_summary->setExpanded(state.summaryExpanded());

    m_orb->setListening(state.listening());
    m_orb->setSoundLevel(state.soundLevel());
    // Missing speech support takes precedence over listening, so the caption reads "Setting up…"
    // in that case whatever the listening flag says.
    m_micCaption->setText(!state.speechAvailable() ? QStringLiteral("Setting up…")
                          : state.listening()      ? QStringLiteral("Listening — click to stop")
                                                   : QStringLiteral("Click to speak"));
    Text::setColour(m_micCaption, state.listening() ? AppColors::brand : AppColors::mutedText);

    m_startOver->setEnabled(anythingCaptured);
    m_review->setEnabled(!draft.lines.isEmpty());
}

// The indicator is set on each render, but title and subtitle change only when the step does.
// Without that check, each change of sound level or transcript that triggers a render would start
// the fade again.
void VoiceInvoiceCaptureSheet::_renderStepCopy()
{
    const int step = static_cast<int>(m_state->step());
    m_stepIndicator->setActiveIndex(activeStepIndex(m_state->step()));
    if (step == m_shownStep)
        return;
    // A negative m_shownStep means that no step has been shown yet.
    const bool first = m_shownStep < 0;
    m_shownStep = step;
    const VoiceStepCopy copy = VoiceStepCopy::at(step);
    m_stepTitle->setText(copy.title);
    m_stepSubtitle->setText(copy.subtitle);
    // The texts are already in place here and only the animation is skipped: the first copy has
    // nothing to replace, and later ones must not add an effect inside a body that is still
    // fading.
    if (first || m_bodyFade)
        return;
    // The new copy fades in while rising from a little below.
    auto *effect = new QGraphicsOpacityEffect(m_stepCopy);
    // The widget takes ownership of the effect and deletes the one it had before, so a quick
    // second step change leaves a single effect in place.
    m_stepCopy->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", m_stepCopy);
    fade->setDuration(280);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // Removing the effect when the fade ends lets the copy paint directly again.
    connect(fade, &QAbstractAnimation::finished, m_stepCopy, [this] { m_stepCopy->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    auto *rise = new QVariantAnimation(m_stepCopy);
    rise->setDuration(280);
    rise->setStartValue(0.06);
    rise->setEndValue(0.0);
    rise->setEasingCurve(QEasingCurve::OutCubic);
    QMargins base = m_stepCopy->contentsMargins();
    // The rise is done with margins, because the layout controls the widget's position. At a
    // height of 50, the starting value 0.06 gives 3 pixels of extra top margin, which shrinks to
    // 0. The bottom margin gives way by the same amount but stops at 0.
    connect(rise, &QVariantAnimation::valueChanged, m_stepCopy, [this, base](const QVariant &value) {
        const int drop = qRound(value.toDouble() * m_stepCopy->height());
        m_stepCopy->setContentsMargins(base.left(), base.top() + drop, base.right(), qMax(0, base.bottom() - drop));
    });
    rise->start(QAbstractAnimation::DeleteWhenStopped);
}

// Decides between transcript and hint. Listening with nothing heard shows the transcript card with
// its prompt and no hint. Stopped with words heard shows the card, plus the hint if the session
// has one. Stopped with nothing heard shows the hint alone.
void VoiceInvoiceCaptureSheet::_renderLiveTranscriptArea()
{
    const VoiceCaptureState &state = *m_state;
    // Trimmed first, so a transcript of nothing but spaces counts as nothing heard.
    const QString heard = state.liveTranscript().trimmed();
    const bool showTranscript = state.listening() || !heard.isEmpty();
    m_transcriptCard->setVisible(showTranscript);
    // After an answer the hint says what happens next, so it stays under what was heard.
    m_hint->setVisible(!showTranscript || (!state.listening() && !state.hint().isEmpty()));
    m_listeningDot->setVisible(state.listening());
    m_heardDot->setVisible(!state.listening());
    m_transcriptHeading->setText(state.listening() ? QStringLiteral("Listening…") : QStringLiteral("Heard"));
    m_transcriptText->setText(heard.isEmpty() ? QStringLiteral("Speak now — your words appear here.")
                                              : QLatin1Char('"') + heard + QLatin1Char('"'));
    // The fallback text is set even while the box is hidden. It can be seen only when there is no
    // transcript, because with one the hint needs text of its own to appear.
    m_hint->setText(state.hint().isEmpty() ? QStringLiteral("Click the mic below and start speaking.") : state.hint());
}

// Fills the dynamic area with the first case that applies, in this order: command question,
// quantity choices, customer matches, item matches, pending item, then a skip or add action. The
// early returns keep the cases apart, so moving a block changes which one wins when several apply.
void VoiceInvoiceCaptureSheet::_renderDynamicContent()
{
    const VoiceCaptureState &state = *m_state;
    UiParts::clear(m_dynamicLayout);
    // Matches take precedence over an open picker and hide it. A command question or quantity
    // choices do not, so either can stand above the picker, which is laid out below the dynamic
    // area.
    const bool picking = state.customerMatches().isEmpty() && state.itemMatches().isEmpty() && state.manualPickerOpen();
    m_manualPicker->setVisible(picking);
    if (picking) {
        if (m_manualPicker->text() != state.searchText())
            m_manualPicker->setText(state.searchText());
        // The rows are rebuilt on each render while the picker is open, which is why the picker
        // delays its selected signal until the tap is over.
        m_manualPicker->setResults(state.manualResults());
    }

    if (const std::optional<VoiceCommand> command = state.pendingCommand()) {
        m_dynamicLayout->addWidget(_buildCommandQuestion());
        return;
    }
    // The choices are described in terms of the pending item, which is dereferenced below, so
    // without one this case is passed over.
    if (!state.quantityChoices().isEmpty() && state.pendingItem()) {
        auto *list = new VoiceMatchList(QStringLiteral("Which quantity?"), AppGlyphs::box,
                                        VoiceRowText::quantityRows(state.quantityChoices(), *state.pendingItem()));
        list->setObjectName(QStringLiteral("quantityChoices"));
        // The handler captures no copy of the list. It looks the index up in the session when the
        // row is chosen and ignores one that no longer fits; the customer and item lists below do
        // the same.
        connect(list, &VoiceMatchList::selected, m_state, [this](int index) {
            if (index >= 0 && index < m_state->quantityChoices().size())
                m_state->chooseQuantity(m_state->quantityChoices().at(index));
        });
        m_dynamicLayout->addWidget(list);
        return;
    }
    if (!state.customerMatches().isEmpty()) {
        auto *list = new VoiceMatchList(QStringLiteral("Customer matches"), AppGlyphs::people,
                                        VoiceRowText::customerRows(state.customerMatches()));
        list->setObjectName(QStringLiteral("customerMatches"));
        connect(list, &VoiceMatchList::selected, m_state, [this](int index) {
            if (index >= 0 && index < m_state->customerMatches().size())
                m_state->selectCustomer(m_state->customerMatches().at(index).value);
        });
        m_dynamicLayout->addWidget(list);
        return;
    }
    if (!state.itemMatches().isEmpty()) {
        auto *list = new VoiceMatchList(QStringLiteral("Item matches"), AppGlyphs::box,
                                        VoiceRowText::itemRows(state.itemMatches()));
        list->setObjectName(QStringLiteral("itemMatches"));
        connect(list, &VoiceMatchList::selected, m_state, [this](int index) {
            if (index >= 0 && index < m_state->itemMatches().size())
                m_state->selectItem(m_state->itemMatches().at(index).value);
        });
        m_dynamicLayout->addWidget(list);
        // Offers a way out when none of the matches is right, passing on what was heard. The
        // picker can appear only once the item matches are empty, as the condition for picking
        // above requires.
        auto *search = new SubtleAction(AppGlyphs::info, QStringLiteral("Search items manually"));
        search->setObjectName(QStringLiteral("searchItemsManually"));
        connect(search, &SubtleAction::clicked, m_state,
                [this] { m_state->openManualItemPicker(m_state->liveTranscript()); });
        m_dynamicLayout->addWidget(search, 0, Qt::AlignLeft);
        return;
    }
    // The picker is already on screen by now, so the pending card and the actions below are left
    // out while it is in use.
    if (picking)
        return;
    // A pending item alone is not enough: the card asks for a quantity, so it appears only in the
    // quantity step.
    if (state.pendingItem() && state.step() == VoiceCaptureStep::quantity) {
        auto *pending = new PendingItemCard(*state.pendingItem());
        connect(pending, &PendingItemCard::changeRequested, m_state, [this] { m_state->changePendingItem(); });
        m_dynamicLayout->addWidget(pending);
        return;
    }
    // Each confirm step is treated like the step it confirms, so the same action stays on offer
    // during both.
    const bool customerStep = state.step() == VoiceCaptureStep::customer || state.step() == VoiceCaptureStep::confirmCustomer;
    const bool itemStep = state.step() == VoiceCaptureStep::item || state.step() == VoiceCaptureStep::confirmItem;
    // Skipping makes sense only while no customer is set. With one set, a customer step leaves the
    // dynamic area empty.
    if (customerStep && !state.draft().customer) {
        auto *skip = new SubtleAction(AppGlyphs::chevronRight, QStringLiteral("Skip customer"));
        skip->setObjectName(QStringLiteral("skipCustomer"));
        connect(skip, &SubtleAction::clicked, m_state, [this] { m_state->skipCustomer(); });
        m_dynamicLayout->addWidget(skip, 0, Qt::AlignLeft);
    } else if (itemStep) {
        auto *manual = new SubtleAction(AppGlyphs::plus, QStringLiteral("Add item manually"));
        manual->setObjectName(QStringLiteral("addItemManually"));
        connect(manual, &SubtleAction::clicked, m_state,
                [this] { m_state->openManualItemPicker(m_state->liveTranscript()); });
        m_dynamicLayout->addWidget(manual, 0, Qt::AlignLeft);
    }
}

// Returns a row without a parent, which the dynamic layout adopts. Neither button removes the row:
// they pass the answer to the session, and the row goes when a later render clears the area.
QWidget *VoiceInvoiceCaptureSheet::_buildCommandQuestion()
{
    // The question itself is the hint above; this row answers it.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("voiceCommandQuestion"));
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto *yes = new QPushButton(QStringLiteral("Yes"));
    yes->setObjectName(QStringLiteral("voiceCommandYes"));
    AppStyle::mark(yes, AppStyle::OutlinedButton);
    connect(yes, &QPushButton::clicked, m_state, [this] { m_state->confirmPendingCommand(); });
    auto *no = new QPushButton(QStringLiteral("No"));
    no->setObjectName(QStringLiteral("voiceCommandNo"));
    AppStyle::mark(no, AppStyle::OutlinedButton);
    connect(no, &QPushButton::clicked, m_state, [this] { m_state->dismissPendingCommand(); });
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addStretch(1);
    return row;
}

void VoiceInvoiceCaptureSheet::_showVoiceTipsSheet()
{
    // The locale is read when the button is pressed, so the tips follow a language change made
    // while the sheet is open.
    VoiceTipsSheet::open(this, m_state->currentLocale());
}
