#pragma once

#include "screens/voice/NoticeBox.h"
#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"

// The voice sheet's hint box: an info glyph and the hint on a light background.
class StatusHint : public NoticeBox {
    Q_OBJECT
public:
    explicit StatusHint(const QString &text, QWidget *parent = nullptr)
        : NoticeBox({QStringLiteral("statusHint"), AppStyle::Hint, AppGlyphs::info, AppColors::mutedText,
                     AppColors::darkText},
                    text, parent)
    {
    }
};
