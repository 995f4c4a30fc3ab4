#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QStackedLayout;

// The start gate: decides once, when created, whether the user sees the sign-in screen, the
// create-or-join screen or the workspace. A failed context load shows a message with "Retry".
class AuthGate : public QWidget {
    Q_OBJECT
public:
    // Where the decision looks: the backend client's session and the business context.
    struct Sources {
        std::function<bool()> hasSession;
        std::function<QCoro::Task<void>()> loadContext;
        std::function<bool()> hasAnyBusiness;

        static Sources live();
    };

    explicit AuthGate(QWidget *parent = nullptr);
    AuthGate(Sources sources, QWidget *parent);

    // The two ways back to the start: a new gate over the whole stack, or the sign-in screen
    // alone. Screens ask for them through AppSession.
    static void restart();
    static void showSignIn();
    // Answers AppSession's requests from now on (once per application, however often called).
    static void followSession();

    bool isLoading() const { return m_loading; }
    bool isSignedIn() const { return m_signedIn; }
    std::optional<QString> errorText() const { return m_errorText; }
    // The page shown now (the loading page, one of the three outcomes, or the error screen).
    QWidget *currentPage() const { return m_page; }

private:
    QCoro::Task<void> _initialize();
    void _retry();
    void _showState();
    void _showSignedOut();
    QWidget *_loadingPage();

    Sources m_sources;
    bool m_loading = true;
    bool m_signedIn = false;
    std::optional<QString> m_errorText;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_page;
};
