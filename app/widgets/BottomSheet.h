#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QFrame;
class QScrollArea;

// A modal sheet that rises from the bottom of the window over a dimmed backdrop: a white panel
// with rounded top corners and a drag handle. Dragging the handle makes the panel taller or
// shorter between its minimum and maximum share of the window height; dragged well below the
// minimum, tapping the backdrop, or Escape dismisses it. The content closes it with a result
// through BottomSheet::close; the opener awaits that result (empty when dismissed).
//
//   const QVariant answer = co_await BottomSheet::open(this, new TransferForm, {0.75, 0.5, 0.94});
class BottomSheet : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double initial = 0.75;   // share of the window height when it opens
        double minimum = 0.5;
        double maximum = 0.94;
    };
    // How far below the minimum a drag must end to dismiss the sheet, as a share of the window.
    static constexpr double dismissDistance = 0.12;

    // Shows `content` (the sheet takes it over) over the window of `context`.
    static QCoro::Task<QVariant> open(QWidget *context, QWidget *content, Options options);
    static QCoro::Task<QVariant> open(QWidget *context, QWidget *content) { return open(context, content, Options{}); }
    // Closes the sheet that holds `content` with `result`.
    static void close(const QWidget *content, QVariant result = {});
    // The sheet that holds `widget`, if any.
    static BottomSheet *of(const QWidget *widget);

    BottomSheet(QWidget *window, QWidget *content, Options options);
    ~BottomSheet() override;

    double heightShare() const { return m_share; }
    void setHeightShare(double share);   // kept between the minimum and the maximum
    QFrame *panel() const { return m_panel; }
    QWidget *handle() const { return m_handle; }
    QWidget *content() const { return m_content; }
    void finish(QVariant result);

signals:
    void finished(QVariant result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _place();

    Options m_options;
    double m_share;
    QFrame *m_panel;
    QWidget *m_handle;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_content;
    bool m_finished = false;
    // A handle drag: where it started and the panel height then.
    bool m_dragging = false;
    int m_dragStartY = 0;
    int m_dragStartHeight = 0;
    int m_dragHeight = 0;
};
