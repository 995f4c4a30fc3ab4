#pragma once

#include "widgets/ActionRunner.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class PrimaryButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ScreenTopBar;

// The base every editor stands on. It fills its screen with three pages: loading ("loadingPage",
// under the form's title bar),
// a failed load with its text ("loadFailureText") and "Retry" ("retryButton") under a title bar
// ("loadFailurePage"), and the form ("formPage"): the title bar with the editor's actions, then a
// scrolling column ("formScroll") of section cards and the save button ("saveButton"). It owns
// the editor's ActionRunner: the save button shows the runner's busy state and a second press
// while it runs does nothing; messages go to the window's message bar. Fields come from
// FormFields, added to a section's layout. An editor then is its sections, a load and a save.
class EditorFrame : public QObject {
    Q_OBJECT
public:
    enum class Page { Loading, Failure, Form };
    // The title bar: with the back arrow, without it (a step the user may not leave), or none
    // (an editor shown inside another screen's frame).
    enum class Bar { WithBack, WithoutBack, Hidden };

    // Lays itself out on `screen` (which must have no layout yet); shows the loading page.
    EditorFrame(QWidget *screen, const QString &title, Bar bar = Bar::WithBack);

    QWidget *screen() const { return m_screen; }
    ActionRunner *runner() const { return m_runner; }
    ScreenTopBar *topBar() const { return m_bar; }
    void setTitle(const QString &title);
    // The back arrow calls `onBack` instead of leaving through the unsaved-changes guard.
    void setOnBack(std::function<void()> onBack) { m_onBack = std::move(onBack); }
    void say(const QString &text) const { m_runner->say(text); }

    // The pages.
    Page page() const { return m_page; }
    bool isLoading() const { return m_page == Page::Loading; }
    bool isBusy() const { return m_runner->isBusy(); }
    void showLoading();
    void showForm();
    // The failure page says `text`; without `canRetry` it offers only the way back.
    void showFailure(const QString &text, bool canRetry = true);
    // What the failure page says while it shows; none on the other pages.
    std::optional<QString> loadError() const;
    // The failure page, for a way on of the editor's own under "Retry".
    QWidget *failurePage() const { return m_failurePage; }

    // Loads the editor: the loading page, then `read` (which must not touch the screen), then
    // `show` with what it answered while the screen is open, then the form page unless `show`
    // chose the failure page. A failure shows the failure page; "Retry" runs the same load again.
    template <typename Read, typename Show>
    void load(Read read, Show show)
    {
        m_load = [runner = m_runner, read = std::move(read), show = std::move(show)] { return runner->load(read, show); };
        _startLoad();
    }

    // The form's scrolling column, top to bottom.
    QVBoxLayout *body() const { return m_body; }
    QScrollArea *scroll() const { return m_scroll; }
    // A white card ("sectionCard") with `title` ("sectionTitle"; none when empty) added to `into`
    // (the body by default); answers the card's layout, whose parentWidget() is the card.
    QVBoxLayout *addSection(const QString &title, QVBoxLayout *into = nullptr);
    // The save button at the end of `into` (the body by default): pressing it calls `onPress`
    // unless an action runs. It shows the runner's busy state.
    PrimaryButton *addSaveButton(const QString &label, const QString &glyph, std::function<void()> onPress,
                                 QVBoxLayout *into = nullptr);
    PrimaryButton *saveButton() const;
    // A bar under the scrolling column that stays in view ("formFooter"), for a save button
    // that must not scroll away; made on first use.
    QVBoxLayout *footer();
    // Called with the runner's busy state after the save button followed it.
    void setBusyChanged(std::function<void(bool)> onBusy) { m_onBusy = std::move(onBusy); }

    // The unsaved-changes guard: `describe` answers the form as one text; markClean takes the
    // text that leaving without asking keeps (the form as loaded or as just saved). guardFields
    // describes every named field of the form page (lines, texts, pickers, switches) instead.
    void guard(std::function<QString()> describe);
    void guardFields();
    void markClean();

    // `f` wrapped to run only while the screen is open: for an action that must hand something
    // to its screen between two awaits.
    template <typename F>
    auto whileOpen(F f) const
    {
        return [screen = QPointer<QWidget>(m_screen), f = std::move(f)](auto &&...args) {
            if (screen)
                f(std::forward<decltype(args)>(args)...);
        };
    }

private:
    void _startLoad();
    void _back();
    void _showPage(QWidget *page);
    QWidget *_page(const QString &name);
    void _onBusy(bool busy);

    QPointer<QWidget> m_screen;
    ActionRunner *m_runner;
    QString m_title;
    Page m_page = Page::Loading;
    std::function<QCoro::Task<std::optional<QString>>()> m_load;
    std::function<void(bool)> m_onBusy;
    std::function<void()> m_onBack;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_failurePage = nullptr;
    QLabel *m_failureText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_formPage = nullptr;
    ScreenTopBar *m_bar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_body = nullptr;
    QVBoxLayout *m_footer = nullptr;
    QPointer<PrimaryButton> m_save; // gone when an editor swaps its form for a page of its own
};
