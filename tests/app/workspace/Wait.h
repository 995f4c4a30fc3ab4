#pragma once

// Waiting for what a person would see, as GoogleTest assertions (QtTest's QTRY_ macros only
// report to a QtTest run and would let a GoogleTest case pass).
#include <QTest>
#include <gtest/gtest.h>

#define WAIT_UNTIL(condition, timeoutMs)                                                          \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs)) << "waited for " #condition

#define WAIT_EQ(actual, expected, timeoutMs)                                                      \
    do {                                                                                          \
        QTest::qWaitFor([&] { return (actual) == (expected); }, timeoutMs);                       \
        ASSERT_EQ(actual, expected);                                                              \
    } while (0)

#include <QCoreApplication>

// Lets posted work run (layouts, deferred shows) so a click lands where a person would click.
inline void settleEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
