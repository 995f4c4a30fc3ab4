#pragma once

// Driving widgets as a person would inside GoogleTest cases: finding them by objectName,
// clicking, typing, and waiting for what the screen shows. Every wait that runs out fails the
// case. QtTest's own retrying macros must not be used here: they report only to a QtTest run
// and would let a GoogleTest case pass (.ci/run refuses them).

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

// Processes events until `condition` holds (true) or `timeoutMs` has passed (false). The loop
// sleeps only until the next event: work handed over from other threads (a network upload asks
// the main thread for each chunk of its body) goes on at once rather than once per pause. The
// timer rechecks conditions that change without an event of this thread.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 15000)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer recheck;
    recheck.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Waits for a state; the case fails (and returns) when it does not come.
#define WAIT_UNTIL(condition, timeoutMs)                                                          \
    ASSERT_TRUE(waitUntil([&] { return bool(condition); }, timeoutMs))                            \
        << "waited " << (timeoutMs) << " ms for " #condition

// Waits until `actual` equals `expected`; the case fails with both values when it does not.
#define WAIT_EQ(actual, expected, timeoutMs)                                                      \
    do {                                                                                          \
        waitUntil([&] { return (actual) == (expected); }, timeoutMs);                             \
        ASSERT_EQ(actual, expected) << "after waiting " << (timeoutMs) << " ms";                  \
    } while (0)

// Lets posted work run (layouts, deferred shows) so a click lands where a person
// would click.
inline void settleEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The descendant of `root` named `objectName` (any depth), or null.
template <typename T = QWidget>
T *child(const QObject *root, const QString &objectName)
{
    return root ? root->findChild<T *>(objectName) : nullptr;
}

// Clicks the middle of the widget named `objectName` with the left button; the case fails
// when there is no such widget or it is hidden.
inline void click(const QObject *root, const QString &objectName)
{
    settleEvents();
    auto *target = child<QWidget>(root, objectName);
    ASSERT_NE(target, nullptr) << "no widget " << objectName.toStdString();
    ASSERT_TRUE(target->isVisible()) << objectName.toStdString() << " is hidden";
    QTest::mouseClick(target, Qt::LeftButton);
}

// Replaces the text of the field named `objectName` by typing `text` into it key by key.
inline void type(const QObject *root, const QString &objectName, const QString &text)
{
    auto *field = child<QWidget>(root, objectName);
    ASSERT_NE(field, nullptr) << "no field " << objectName.toStdString();
    field->setFocus();
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->selectAll();
    QTest::keyClicks(field, text);
}
