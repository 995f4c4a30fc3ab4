#pragma once

#include <QAbstractButton>
#include <functional>

class CircularProgressIndicator;

// The main action button of forms and sheets: a brown two-tone fill, 50 high, radius 14. It is
// disabled while it has no action or while its owner marks it loading; loading shows a white
// progress ring in place of icon and label.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    // `label` shows and reads as it stands: an '&' in it is no mnemonic mark.
    explicit PrimaryButton(const QString &label, QWidget *parent = nullptr);

    // No action (an empty function) disables the button.
    void setOnPressed(std::function<void()> action);
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    // A glyph drawn before the label, 18 high.
    void setIconText(const QString &glyph);
    void setLabel(const QString &label);
    // The label as shown.
    QString label() const;
    void setButtonHeight(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {80, m_height}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();

    std::function<void()> m_action;
    bool m_loading = false;
    QString m_iconText;
    int m_height = 50;
    CircularProgressIndicator *m_ring;
};
