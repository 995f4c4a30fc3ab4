/*
 * Turns a bare screen widget into an editor with a loading, a form and a failure page under one
 * title bar. The constructor builds the pages and shows the loading one; _startLoad() then awaits
 * the load function and moves on to the form or the failure page, whose Retry button runs it
 * again. Page changes go through _showPage(), which carries the bar along, while m_page records
 * which page is up. Sections, the save button and the footer are added to the form page
 * afterwards.
 */
#include "EditorFrame.h"

#include "theme/AppStyle.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/UnsavedChanges.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

EditorFrame::EditorFrame(QWidget *screen, const QString &title, Bar bar)
    : QObject(screen)
    , m_screen(screen)
    , m_runner(new ActionRunner(screen))
    , m_title(title)
{
    setObjectName(QStringLiteral("editorFrame"));
    AppStyle::mark(screen, AppStyle::Page);
    // The screen must come without a layout, since Qt does not install a second one on the same
    // widget.
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_pages = new QStackedWidget(screen);
    outer->addWidget(m_pages);

    m_loadingPage = _page(QStringLiteral("loadingPage"));
    auto *loading = qobject_cast<QVBoxLayout *>(m_loadingPage->layout());
    auto *ring = new CircularProgressIndicator(m_loadingPage);
    ring->setDiameter(36);
    loading->addStretch();
    loading->addWidget(ring, 0, Qt::AlignCenter);
    loading->addStretch();

    // The form first: a search for its parts by name finds the form's before the failure page's.
    m_formPage = _page(QStringLiteral("formPage"));
    auto *form = qobject_cast<QVBoxLayout *>(m_formPage->layout());
    // One title bar, over whichever page shows, so the way back is always there.
    m_bar = bar == Bar::WithBack ? new ScreenTopBar(screen, title, [this] { _back(); }) : new ScreenTopBar(screen, title, false);
    m_bar->named(QStringLiteral("appBar"));
    if (bar == Bar::Hidden)
        m_bar->hide();
    form->addWidget(m_bar);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("formScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    AppStyle::mark(m_scroll, AppStyle::Transparent);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("formBody"));
    AppStyle::mark(content, AppStyle::Transparent);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(0);
    // Sections go into this inner layout rather than into the column, so the stretch after it
    // stays last and holds them at the top however many are added later.
    m_body = new QVBoxLayout;
    m_body->setSpacing(16);
    column->addLayout(m_body);
    column->addStretch(1);
    m_scroll->setWidget(content);
    form->addWidget(m_scroll, 1);

    // A failed load says so, with a way to try again and a way back.
    m_failurePage = _page(QStringLiteral("loadFailurePage"));
    auto *failure = qobject_cast<QVBoxLayout *>(m_failurePage->layout());
    failure->addStretch();
    m_failureText = new QLabel;
    m_failureText->setObjectName(QStringLiteral("loadFailureText"));
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignCenter);
    AppStyle::mark(m_failureText, AppStyle::Text);
    failure->addWidget(m_failureText);
    m_retry = new QPushButton(QStringLiteral("Retry"));
    m_retry->setObjectName(QStringLiteral("retryButton"));
    AppStyle::mark(m_retry, AppStyle::OutlinedButton);
    connect(m_retry, &QPushButton::clicked, this, [this] { _startLoad(); });
    failure->addWidget(m_retry, 0, Qt::AlignCenter);
    failure->addStretch();

    m_runner->setBusyChanged([this](bool busy) { _onBusy(busy); });
    // Comes after the bar and the pages are built, because _showPage() uses them.
    showLoading();
}

void EditorFrame::_showPage(QWidget *page)
{
    // A widget sits in one layout at a time, so inserting the bar here also takes it out of the
    // page it was on.
    if (m_bar->parentWidget() != page)
        qobject_cast<QVBoxLayout *>(page->layout())->insertWidget(0, m_bar);
    m_pages->setCurrentWidget(page);
}

QWidget *EditorFrame::_page(const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages->addWidget(page);
    return page;
}

void EditorFrame::_back()
{
    // A handler replaces the usual way out altogether: UnsavedChanges::leave() is not called when
    // one is set.
    if (m_onBack)
        m_onBack();
    else
        UnsavedChanges::leave(m_screen);
}

void EditorFrame::setTitle(const QString &title)
{
    m_title = title;
    m_bar->setTitle(title);
}

void EditorFrame::showLoading()
{
    m_page = Page::Loading;
    _showPage(m_loadingPage);
}

void EditorFrame::showForm()
{
    m_page = Page::Form;
    _showPage(m_formPage);
}

void EditorFrame::showFailure(const QString &text, bool canRetry)
{
    m_page = Page::Failure;
    m_failureText->setText(text);
    // Retry needs something to run, so it stays hidden without a load function even when canRetry
    // is true.
    m_retry->setVisible(canRetry && m_load);
    _showPage(m_failurePage);
}

std::optional<QString> EditorFrame::loadError() const
{
    // The label keeps its text after a later load succeeds, so the page decides here and not the
    // text.
    if (m_page != Page::Failure)
        return std::nullopt;
    return m_failureText->text();
}

void EditorFrame::_startLoad()
{
    if (!m_load)
        return;
    showLoading();
    // The frame can be deleted while the load is awaited, so it is held through a QPointer and
    // checked before use. The load function is copied, so the run does not need the frame to reach
    // it.
    ActionRunner::start(m_screen, [frame = QPointer<EditorFrame>(this), load = m_load]() -> QCoro::Task<void> {
        const std::optional<QString> failure = co_await load();
        if (!frame)
            co_return;
        // A returned text leads to the failure page. Otherwise the form shows only if the loading
        // page is still up, so a load that has switched the page itself keeps its choice.
        if (failure)
            frame->showFailure(*failure);
        else if (frame->m_page == Page::Loading)
            frame->showForm();
    });
}

QVBoxLayout *EditorFrame::addSection(const QString &title, QVBoxLayout *into)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("sectionCard"));
    AppStyle::mark(card, AppStyle::Card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 16, 18, 18);
    layout->setSpacing(10);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title);
        heading->setObjectName(QStringLiteral("sectionTitle"));
        AppStyle::mark(heading, AppStyle::SectionTitle);
        layout->addWidget(heading);
    }
    (into ? into : m_body)->addWidget(card);
    // The caller fills the card through this inner layout; the card itself is already placed, in
    // `into` when given and in the form's body otherwise.
    return layout;
}

PrimaryButton *EditorFrame::addSaveButton(const QString &label, const QString &glyph, std::function<void()> onPress,
                                          QVBoxLayout *into)
{
    m_save = new PrimaryButton(label);
    m_save->setObjectName(QStringLiteral("saveButton"));
    if (!glyph.isEmpty())
        m_save->setIconText(glyph);
    m_save->setOnPressed([this, onPress = std::move(onPress)] {
        // Presses are dropped while the runner is busy, so an action running through it is not
        // started a second time from this button.
        if (!m_runner->isBusy() && onPress)
            onPress();
    });
    (into ? into : m_body)->addWidget(m_save);
    return m_save;
}

PrimaryButton *EditorFrame::saveButton() const
{
    return m_save;
}

QVBoxLayout *EditorFrame::footer()
{
    // Built on the first call, so a form that never asks for a footer has no empty bar. It joins
    // the page below the scroll area and so stays in place while the form scrolls.
    if (!m_footer) {
        auto *bar = new QWidget;
        bar->setObjectName(QStringLiteral("formFooter"));
        m_footer = new QVBoxLayout(bar);
        m_footer->setContentsMargins(20, 10, 20, 16);
        m_formPage->layout()->addWidget(bar);
    }
    return m_footer;
}

void EditorFrame::_onBusy(bool busy)
{
    // The frame listens from its constructor on, when there may be no save button or busy handler
    // yet, hence both checks.
    if (m_save)
        m_save->setLoading(busy);
    if (m_onBusy)
        m_onBusy(busy);
}

void EditorFrame::guard(std::function<QString()> describe)
{
    UnsavedChanges::guard(m_screen, std::move(describe));
}

void EditorFrame::guardFields()
{
    // The text is built anew on each call from the widgets the form page holds at that time, so
    // fields added after this call are covered too.
    guard([form = m_formPage] {
        QStringList texts;
        for (const QWidget *field : form->findChildren<QWidget *>()) {
            // A field without an object name is left out, so changes to it go unnoticed by the
            // guard.
            if (field->objectName().isEmpty())
                continue;
            if (auto *toggle = qobject_cast<const ToggleSwitch *>(field))
                texts << (toggle->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
            else if (qobject_cast<const QLineEdit *>(field) || qobject_cast<const QPlainTextEdit *>(field)
                     || qobject_cast<const QComboBox *>(field))
                texts << field->objectName() + QLatin1Char('=') + UnsavedChanges::textOf(field);
        }
        return texts.join(QLatin1Char('\n'));
    });
}

void EditorFrame::markClean()
{
    UnsavedChanges::markClean(m_screen);
}
