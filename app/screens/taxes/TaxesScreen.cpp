/*
 * Shows the tax switch and the tax templates, and holds the sheet that adds one. A LiveQuery reads
 * the business profile and the rates together, and its changed signal makes _rebuild() draw the
 * page again from those rows. Edits go out through an ActionRunner: deleting reloads the query,
 * while the switch puts the saved profile into the rows itself. AddTaxSheet checks and saves a new
 * template on its own and reports through its dialog result, on which the screen refreshes. Most
 * actions ask isTaxOn() first, which is false until the first read has arrived.
 */
#include "TaxesScreen.h"

#include "screens/business/NumberingSeries.h"
#include "services/business/BusinessProfileService.h"
#include "services/business/TaxService.h"
#include "services/core/LiveQuery.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/ActionRunner.h"
#include "widgets/AppGlyphs.h"
#include "widgets/FormFields.h"
#include "widgets/HeldChoice.h"
#include "widgets/MessageBar.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScrollPage.h"
#include "widgets/TapFrame.h"
#include "widgets/Text.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/UiParts.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <cmath>

namespace {

QString percent(double rate)
{
    return TaxService::_rateText(rate) + QStringLiteral("%");
}

// One template: name, "GST • 18%", a delete button; a click elsewhere opens the details.
class TaxRow : public TapFrame {
public:
    // Both the click handler and the row keep their own copy of the rate, so they do not depend on
    // the query's rows, which a later read replaces. The delete button takes its own clicks, so
    // pressing it does not open the details.
    TaxRow(const TaxRate &rate, TaxesScreen *screen, QWidget *parent)
        : TapFrame([screen, rate] { screen->showTaxDetails(rate); }, parent), m_rate(rate), m_screen(screen)
    {
        setObjectName(QStringLiteral("taxRow_") + rate.name);
        setProperty("card", true);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 10, 12);
        auto *texts = new QVBoxLayout;
        texts->addWidget(Text::label(rate.name, 15, QFont::DemiBold, AppColors::darkText, this));
        texts->addWidget(Text::label(TaxesScreen::subtitleOf(rate), 13, QFont::Normal, AppColors::mutedText, this,
                                     QStringLiteral("taxSubtitle")));
        row->addLayout(texts, 1);
        auto *remove = new QPushButton(AppGlyphs::bin, this);
        remove->setObjectName(QStringLiteral("deleteTaxButton"));
        remove->setToolTip(QStringLiteral("Delete"));
        remove->setFlat(true);
        remove->setFixedSize(36, 36);
        AppStyle::mark(remove, AppStyle::TaxRemove);
        connect(remove, &QPushButton::clicked, this, [this] {
            // A rate without an id has nothing to delete by, so the press does nothing.
            if (m_rate.id)
                m_screen->deleteTax(*m_rate.id);
        });
        row->addWidget(remove);
    }

private:
    TaxRate m_rate;
    TaxesScreen *m_screen; // the row lives inside the screen
};

// The centred card that stands in for the list, used both when the tax system is off and when
// there are no templates yet.
QFrame *infoCard(QWidget *parent, const QString &objectName, const QString &title, const QString &text)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(objectName);
    // Relies on UiParts::card() giving the card a QVBoxLayout; the static cast does not check it.
    // _statusCard() depends on the same.
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    auto *icon = Text::label(AppGlyphs::percent, 26, QFont::Bold, AppColors::brand, card);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *heading = Text::label(title, 16, QFont::Bold, AppColors::darkText, card);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto *line = Text::label(text, 13, QFont::Normal, AppColors::mutedText, card);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    layout->addWidget(line);
    return card;
}

} // namespace

// One result for both reads, so the page is drawn from a profile and rates that arrived together:
// the profile decides whether the rates are shown at all.
struct TaxesScreen::Taxes {
    BusinessProfile profile;
    QList<TaxRate> rates;
};

// The order matters: the query, the layout and the runners must exist before _rebuild() draws from
// them, and the signals are connected before reload() so that its outcome is not missed.
TaxesScreen::TaxesScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TaxesScreen"));
    m_taxes = new LiveQuery<Taxes>(
        []() -> QCoro::Task<Taxes> {
            Taxes read;
            read.profile = co_await BusinessProfileService::getProfile();
            read.rates = co_await TaxService::getTaxRates();
            // Reached only when both reads have succeeded; a failure in either one fails the whole
            // read.
            co_return read;
        },
        {LiveTable::TaxRates, LiveTable::BusinessProfiles}, this);
    connect(m_taxes, &LiveQueryBase::changed, this, &TaxesScreen::_rebuild);
    Text::fillBackground(this, AppColors::background);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_runner = new ActionRunner(this);
    // A failed read after the page was shown keeps the page and says itself.
    connect(m_taxes, &LiveQueryBase::failed, this, [this](const QString &failure) {
        // Before the first successful read there is no page to keep, and _rebuild() shows the
        // failure as an error panel instead.
        if (m_taxes->hasLoaded())
            m_runner->say(failure);
    });
    m_runner->setReload([this]() -> QCoro::Task<std::optional<QString>> {
        co_await _refresh();
        // A failed read is announced through the query's failed signal above, so no failure text
        // is passed on here.
        co_return std::nullopt;
    });
    // The switch has its own runner: its failures read as the switch's.
    m_switchRunner = new ActionRunner(this);
    m_switchRunner->setFailureText([](std::exception_ptr failure) {
        return QStringLiteral("Failed to update tax system: ") + ActionRunner::failureText(failure);
    });
    _rebuild();
    m_taxes->reload();
}

// Every category other than "gst" is written as VAT, the same split as in showTaxDetails(). A GST
// rate of 18 gives "GST • 18%".
QString TaxesScreen::subtitleOf(const TaxRate &rate)
{
    return (rate.taxCategory == QLatin1String("gst") ? QStringLiteral("GST • ") : QStringLiteral("VAT • "))
           + percent(rate.totalRate);
}

// Needs a loaded profile with name, address, state and tax number. The readiness text and
// toggleTaxSystem() both ask here, so the page cannot promise something the switch then refuses.
bool TaxesScreen::canEnableTaxSystem() const
{
    const BusinessProfile &profile = m_taxes->rows().profile;
    return m_taxes->hasLoaded()
           && NumberingSeries::hasMinimumTaxDetails(profile.businessName, profile.address, profile.state, profile.gstNumber);
}

bool TaxesScreen::isLoading() const
{
    return m_taxes->isLoading();
}

// Also false while nothing has been loaded, so callers that test it need no separate check before
// they use the rows.
bool TaxesScreen::isTaxOn() const
{
    return m_taxes->hasLoaded() && m_taxes->rows().profile.taxSystemEnabled;
}

// A reference into the query's rows: copy what is needed beyond the next read.
const QList<TaxRate> &TaxesScreen::templates() const
{
    return m_taxes->rows().rates;
}

QCoro::Task<void> TaxesScreen::_refresh()
{
    return m_taxes->refresh();
}

// Draws one of three bodies: loading, a failed first read, or the page. Widgets from an earlier
// call are gone afterwards, so callers must not hold on to them.
void TaxesScreen::_rebuild()
{
    // Deleting a widget also takes it out of its layout, so m_outer holds one body at a time. Each
    // branch below sets m_body again before it returns.
    delete m_body;
    if (isLoading()) {
        m_body = UiParts::loadingPanel(this);
        m_body->setObjectName(QStringLiteral("taxesLoading"));
        m_outer->addWidget(m_body, 1);
        return;
    }
    // A failure after an earlier success falls through to the page, which still has the rows of
    // that read.
    if (m_taxes->isFailed() && !m_taxes->hasLoaded()) {
        m_body = UiParts::errorPanel(this, QStringLiteral("Failed to load taxes: ") + m_taxes->failure(),
                                     [this] { m_taxes->reload(); });
        m_body->setObjectName(QStringLiteral("taxesLoadFailure"));
        m_outer->addWidget(m_body, 1);
        return;
    }
    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // The page scrolls on its own and the bar below is its sibling, so the add button stays in
    // view however long the list grows.
    auto *page = new ScrollPage(
        {.background = AppColors::background, .margins = QMargins(24, 20, 24, 20), .spacing = 16, .maxColumnWidth = 900},
        m_body);
    page->columnLayout()->addWidget(_statusCard(page->column()));
    page->columnLayout()->addWidget(_templateArea(page->column()));
    page->columnLayout()->addStretch();
    bodyLayout->addWidget(page, 1);

    auto *bar = new QWidget(m_body);
    Text::fillBackground(bar, AppColors::surface);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(24, 12, 24, 12);
    auto *add = new PrimaryButton(QStringLiteral("Add Tax Template"), bar);
    add->setObjectName(QStringLiteral("addTaxButton"));
    add->setIconText(AppGlyphs::plus);
    // The button is there even when the tax system is off; showAddTaxDialog() then answers with a
    // message.
    add->setOnPressed([this] { showAddTaxDialog(); });
    barLayout->addWidget(add);
    bodyLayout->addWidget(bar);
    m_outer->addWidget(m_body, 1);
}

// Shows whether the profile is complete and holds the switch. The switch stays enabled when
// details are missing, so that pressing it can say what is needed.
QWidget *TaxesScreen::_statusCard(QWidget *parent)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(QStringLiteral("taxStatusCard"));
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(Text::label(QStringLiteral("Tax System"), 17, QFont::Bold, AppColors::darkText, card));
    auto *readiness = Text::label(canEnableTaxSystem()
                                      ? QStringLiteral("Your business profile is ready for tax-enabled billing.")
                                      : QStringLiteral("Complete Business Name, Address, State, and GST / Tax ID in Business "
                                                       "Profile to enable taxes."),
                                  13, QFont::Normal, AppColors::mutedText, card, QStringLiteral("readinessText"));
    readiness->setWordWrap(true);
    layout->addWidget(readiness);
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(Text::label(QStringLiteral("Enable Tax System"), 15, QFont::DemiBold, AppColors::darkText, card));
    auto *subtitle = Text::label(isTaxOn() ? QStringLiteral("Tax templates, item tax assignment, and tax billing are active.")
                                         : QStringLiteral("Turn this on only if you want GST / VAT style billing."),
                                 12, QFont::Normal, AppColors::mutedText, card, QStringLiteral("switchSubtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto *toggle = new ToggleSwitch(card);
    toggle->setObjectName(QStringLiteral("taxSwitch"));
    toggle->setAccessibleName(QStringLiteral("Enable Tax System"));
    // Gives a screen reader the line that stands beside the switch, in the wording for the current
    // state.
    toggle->setAccessibleDescription(subtitle->text());
    // The switch shows the stored value: it moves only once the save has gone through.
    HeldChoice::hold(toggle, isTaxOn(), [this](bool wanted) { toggleTaxSystem(wanted); });
    row->addWidget(toggle);
    layout->addLayout(row);
    return card;
}

QWidget *TaxesScreen::_templateArea(QWidget *parent)
{
    // The switch is tested before the list, so templates that exist are hidden while the tax
    // system is off.
    if (!isTaxOn())
        return infoCard(parent, QStringLiteral("taxDisabledCard"), QStringLiteral("Tax system is disabled"),
                        QStringLiteral("Enable tax system to create GST / VAT templates and use tax-aware billing."));
    if (templates().isEmpty())
        return infoCard(parent, QStringLiteral("noTemplatesCard"), QStringLiteral("No tax templates yet"),
                        QStringLiteral("Add GST or VAT templates to use them in items and invoices."));
    auto *list = new QWidget(parent);
    list->setObjectName(QStringLiteral("taxList"));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const TaxRate &rate : templates())
        layout->addWidget(new TaxRow(rate, this, list));
    return list;
}

// Turning on requires the complete profile; turning off does not, so a profile that has since lost
// a detail can still be switched off. The page shows the new state only after the save has
// succeeded.
QCoro::Task<void> TaxesScreen::toggleTaxSystem(bool on)
{
    if (on && !canEnableTaxSystem()) {
        MessageBar::show(this, QStringLiteral("To enable tax system, please complete Business Name, Address, State, and "
                                              "GST / Tax ID in Business Profile."));
        co_return;
    }
    // Matters for turning off: turning on has already been refused above when nothing is loaded,
    // because canEnableTaxSystem() is false then. Without loaded rows there is no profile to copy.
    if (!m_taxes->hasLoaded())
        co_return;
    // Only the switch goes out: the rest of the profile may have changed since it was loaded.
    QJsonObject change;
    change.insert(QStringLiteral("tax_system_enabled"), on);
    // The loaded profile with the switch changed. It goes along with the save and becomes the
    // shown profile afterwards.
    const BusinessProfile copy = m_taxes->rows().profile.copyWith(on);
    auto running = m_switchRunner->run(
        [change, copy]() -> QCoro::Task<QString> {
            co_await BusinessProfileService::saveProfileChanges(change, copy);
            co_return QString();
        },
        [this, copy] {
            // m_switchRunner has no reload set, so the result is put into the rows here. They are
            // taken afresh at this moment and not captured before the save, which keeps rates that
            // arrived in the meantime.
            Taxes shown = m_taxes->rows();
            shown.profile = copy;
            m_taxes->setRows(shown);
        });
    co_await std::move(running);
}

// Does nothing while the tax system is off, when no rows are shown either. After the delete the
// runner's reload fetches the list again, so the row is not removed by hand.
QCoro::Task<void> TaxesScreen::deleteTax(qint64 id)
{
    if (!isTaxOn())
        co_return;
    auto running = m_runner->run([id]() -> QCoro::Task<QString> {
        co_await TaxService::deleteTaxRate(id);
        co_return QString();
    });
    co_await std::move(running);
}

// Opens the details and returns at once; the dialog frees itself when it is closed, so no pointer
// to it is kept.
void TaxesScreen::showTaxDetails(const TaxRate &rate)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("taxDetailsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(rate.name);
    dialog->setMinimumWidth(360);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->addWidget(Text::label(rate.name, 18, QFont::Bold, AppColors::darkText, dialog));
    QStringList lines{QStringLiteral("Category: ") + rate.taxCategory.toUpper(),
                      QStringLiteral("Total Rate: ") + percent(rate.totalRate)};
    // GST is listed with its three parts and any other category with the single VAT rate. The
    // figures are those stored in the rate; nothing is calculated here.
    if (rate.taxCategory == QLatin1String("gst"))
        lines << QStringLiteral("CGST: ") + percent(rate.cgstRate) << QStringLiteral("SGST: ") + percent(rate.sgstRate)
              << QStringLiteral("IGST: ") + percent(rate.igstRate);
    else
        lines << QStringLiteral("VAT: ") + percent(rate.vatRate);
    auto *details = Text::label(lines.join(QLatin1Char('\n')), 14, QFont::Normal, AppColors::darkText, dialog,
                                QStringLiteral("taxDetailsText"));
    layout->addWidget(details);
    auto *close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
}

// Opens the sheet and waits for its result without blocking the event loop. The sheet does the
// saving itself; this side learns only whether a template was added.
QCoro::Task<void> TaxesScreen::showAddTaxDialog()
{
    if (!isTaxOn()) {
        MessageBar::show(this, QStringLiteral("Enable tax system first to add tax templates."));
        co_return;
    }
    auto *sheet = new AddTaxSheet(this);
    sheet->open();
    auto loading = m_runner->load(
        [sheet]() -> QCoro::Task<bool> {
            // Resumes when the sheet is accepted or rejected, and the signal's argument is the
            // dialog result. Cancel, the close button and Escape all arrive as a rejection.
            const int result = co_await qCoro(sheet, &QDialog::finished);
            sheet->deleteLater(); // only now: the sheet answers through a queued event of its own
            co_return result == QDialog::Accepted;
        },
        [this](bool added) {
            // A cancelled sheet has added nothing, so the list is not read again.
            if (added)
                _refresh();
        });
    co_await std::move(loading);
}

// Builds the form once. The texts that depend on the tax type are left empty and filled by
// _refresh(), here at the end and again after each change of type.
AddTaxSheet::AddTaxSheet(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddTaxSheet"));
    setWindowTitle(QStringLiteral("Add Tax Template"));
    setModal(true);
    // Measured once, on opening. In a window 340 wide the sheet asks for at least 300 and stacks
    // its buttons; from 360 on, or without a parent, it asks for 440 and sets them side by side.
    const bool compact = parent && parent->window()->width() < 360;
    setMinimumWidth(compact ? 300 : 440);
    AppStyle::mark(this, AppStyle::FieldsWithin);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(10);
    auto *top = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(Text::label(QStringLiteral("Add Tax Template"), 18, QFont::Bold, AppColors::darkText, this));
    auto *line = Text::label(QStringLiteral("Create a reusable GST or VAT template for items and invoices."), 13,
                             QFont::Normal, AppColors::mutedText, this);
    line->setWordWrap(true);
    titles->addWidget(line);
    top->addLayout(titles, 1);
    auto *closeButton = new QPushButton(AppGlyphs::close, this);
    closeButton->setObjectName(QStringLiteral("closeSheetButton"));
    closeButton->setAccessibleName(QStringLiteral("Close"));
    closeButton->setFixedSize(32, 32);
    AppStyle::mark(closeButton, AppStyle::TaxSheetClose);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    top->addWidget(closeButton, 0, Qt::AlignTop);
    layout->addLayout(top);

    QLabel *typeLabel = Text::label(QStringLiteral("Tax Type"), 13, QFont::DemiBold, AppColors::darkText, this);
    layout->addWidget(typeLabel);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("taxTypePicker"));
    FormFields::linkLabel(typeLabel, m_type, QStringLiteral("Tax Type"));
    m_type->addItem(QStringLiteral("GST"), QStringLiteral("gst"));
    m_type->addItem(QStringLiteral("VAT"), QStringLiteral("vat"));
    // activated comes from a choice by the user, so filling the list above does not trigger it.
    // m_category is what _refresh() and add() go by, not the picker itself.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        m_category = m_type->itemData(index).toString();
        _refresh();
    });
    layout->addWidget(m_type);
    m_rateLabel = Text::label(QString(), 13, QFont::DemiBold, AppColors::darkText, this, QStringLiteral("rateLabel"));
    layout->addWidget(m_rateLabel);
    m_rate = new QLineEdit(this);
    m_rate->setObjectName(QStringLiteral("rateField"));
    m_rate->setPlaceholderText(QStringLiteral("Example: 5"));
    // Only a hint to on-screen keyboards; it rejects nothing, and add() checks the text.
    m_rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Enter and the Add button lead to the same add(), which ignores a second call while a save is
    // running.
    connect(m_rate, &QLineEdit::returnPressed, this, [this] { add(); });
    layout->addWidget(m_rate);
    m_info = Text::label(QString(), 13, QFont::Normal, AppColors::darkText, this, QStringLiteral("rateInfo"));
    m_info->setWordWrap(true);
    AppStyle::mark(m_info, AppStyle::TaxNote);
    layout->addWidget(m_info);

    // The two layouts are different types, so one is cast to the shared base to give the
    // conditional a single type.
    QBoxLayout *buttons = compact ? static_cast<QBoxLayout *>(new QVBoxLayout) : new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMinimumHeight(50);
    AppStyle::mark(cancel, AppStyle::OutlinedButton);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel, 1);
    m_add = new PrimaryButton(QStringLiteral("Add"), this);
    m_add->setObjectName(QStringLiteral("addButton"));
    m_add->setOnPressed([this] { add(); });
    buttons->addWidget(m_add, 1);
    layout->addLayout(buttons);
    m_runner = new ActionRunner(this);
    m_runner->setBusyChanged([this](bool busy) { m_add->setLoading(busy); });
    m_runner->setFailureText([](std::exception_ptr failure) {
        return QStringLiteral("Failed to add tax template: ") + ActionRunner::failureText(failure);
    });
    // Comes last because it writes to the rate label, the field and the note, which must all exist
    // by then.
    _refresh();
}

// Puts the form's wording in line with m_category. What has been typed as a rate stays when the
// type changes.
void AddTaxSheet::_refresh()
{
    const bool gst = m_category == QLatin1String("gst");
    m_rateLabel->setText(gst ? QStringLiteral("GST Rate (%)") : QStringLiteral("VAT Rate (%)"));
    // Linked again because the field's name follows the label, which has just changed.
    FormFields::linkLabel(m_rateLabel, m_rate, m_rateLabel->text());
    m_info->setText(gst ? QStringLiteral("Once you enter the GST rate, the system will automatically calculate IGST, CGST, and SGST.")
                        : QStringLiteral("The VAT rate will be used directly as a single tax rate."));
}

bool AddTaxSheet::isSaving() const
{
    return m_runner->isBusy();
}

// Checks the rate, saves the template and accepts the sheet. On bad input or a failed save the
// sheet stays open with the text as typed, ready for another try.
QCoro::Task<void> AddTaxSheet::add()
{
    if (m_runner->isBusy())
        co_return;
    // Plain decimal text only: no sign, no exponent, no "inf" or "nan".
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$|^\\.[0-9]+$"));
    const QString text = m_rate->text().trimmed();
    // "5", "12.5" and ".5" pass; "5.", "-1", "1e2" and "5%" do not and become -1, which the range
    // test below turns away. An empty field goes the same way and gets its own message.
    const double rate = decimal.match(text).hasMatch() ? text.toDouble() : -1;
    // Both ends are allowed, so 0 and 100 are accepted. A run of digits too long for a double
    // becomes infinite and is refused here as well.
    if (!std::isfinite(rate) || rate < 0 || rate > 100) {
        MessageBar::show(this, text.isEmpty() ? QStringLiteral("Enter the tax rate.")
                                              : QStringLiteral("Enter the rate as a number from 0 to 100, such as 5 or 12.5."));
        m_rate->setFocus();
        co_return;
    }
    // Pressed again after an answer was lost, the same rate finds the template it added.
    const QString attemptId = m_attempt.idFor(
        QJsonObject{{QStringLiteral("category"), m_category}, {QStringLiteral("rate"), rate}});
    // Category and rate are copied into the task, so the request carries the values that were
    // checked and that attemptId was made from, even if the form changes during the save.
    auto running = m_runner->run(
        [category = m_category, rate, attemptId]() -> QCoro::Task<QString> {
            co_await TaxService::addTaxRate(category, rate, attemptId);
            co_return QString();
        },
        [this] {
            // The sheet may have been closed while the save was running. It has given its result
            // then, and accept() would emit finished a second time.
            if (isVisible())
                accept();
        });
    co_await std::move(running);
}
