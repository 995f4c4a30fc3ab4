#pragma once

#include <QWidget>

// The page of the section "About": the product, its features and how to reach support.
class AboutScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString supportEmail = QStringLiteral("support@zentu.in");
    static inline const QString website = QStringLiteral("zentu.in");

    explicit AboutScreen(QWidget *parent = nullptr);
};
