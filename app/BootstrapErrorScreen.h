#pragma once

#include <QWidget>
#include <functional>

// The full-screen message shown when the business context could not be loaded at start,
// with "Retry" to load it again.
class BootstrapErrorScreen : public QWidget {
    Q_OBJECT
public:
    BootstrapErrorScreen(const QString &errorText, std::function<void()> onRetry, QWidget *parent = nullptr);
};
