#pragma once

#include "screens/voice/NoticeBox.h"
#include "theme/AppColors.h"

// The voice sheet's error box: a warning sign and the error text on a light red background.
class ErrorBanner : public NoticeBox {
    Q_OBJECT
public:
    explicit ErrorBanner(const QString &text, QWidget *parent = nullptr)
        : NoticeBox({QStringLiteral("errorBanner"), AppStyle::Warning, QStringLiteral("\u26A0"), AppColors::error,
                     AppColors::error},
                    text, parent)
    {
    }
};
