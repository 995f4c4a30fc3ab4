#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedLayout;
class AppBarFrame;
class DesktopShell;

// The signed-in workspace: keeps the current section and shows its page in the desktop frame
// from a window width of 1180, else under an app bar with a drawer. Everything it shows about
// the user and the business is read from the current context on each rebuild.
class HomeShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int desktopFrom = 1180;

    explicit HomeShell(QWidget *parent = nullptr);
    ~HomeShell() override;

    // Opens `section` when the user may, else the default section; in the narrow layout it
    // also closes the open drawer. A page holding unsaved edits asks "Discard changes?" first.
    void selectSection(const QString &section);
    void _navigateToSectionFromBody(const QString &section);
    void _handleBusinessChanged();

    QString currentSection() const { return m_currentSection; }
    // The section shown now (the current one, sanitised).
    QString shownSection() const;
    QWidget *body() const { return m_body; }
    QString bodyIdentity() const { return m_bodyIdentity; }
    DesktopShell *desktopShell() const;
    AppBarFrame *appBarFrame() const;

    static QString _defaultSection();
    static QString _sanitizeSection(const QString &section);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _select(const QString &section);
    QCoro::Task<void> _askThenSelect(QString section);
    void _rebuild();
    bool _useDesktopShell() const;
    void _onTeamChange(const QString &action);
    void _handleTeamRemoval();

    QString m_currentSection;
    bool m_removalInProgress = false;
    QStackedLayout *m_frames;
    QPointer<DesktopShell> m_desktop;
    QPointer<AppBarFrame> m_narrow;
    QPointer<QWidget> m_body;
    QString m_bodyIdentity;
};
