#pragma once

#include "theme/AppStyle.h"

#include <QString>
#include <functional>
#include <optional>

class QBoxLayout;
class QFrame;
class QLabel;
class QMargins;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Small pieces the purchase and expense screens share.
namespace PurchaseUi {

// A typed number as a number field takes it (TypedNumber); none otherwise.
std::optional<double> readNumber(const QString &text);
// A typed amount or price, the same rounded to the paisa; none when it does not read as one.
std::optional<double> readAmount(const QString &text);

// A selectable tile with a title and a line; `checked` highlights it. Any press of it (the
// pointer, the keyboard, an assistive tool's Press or Toggle) calls `onTap`.
QPushButton *choiceTile(QWidget *parent, const QString &name, const QString &title, const QString &line,
                        std::function<void()> onTap);
void setTileChecked(QPushButton *tile, bool checked);

// A row of a label at the left and a value at the right, the value named `name`.
QWidget *valueRow(QWidget *parent, const QString &label, const QString &value, const QString &name = {},
                  bool emphasised = false, AppStyle::Look colour = AppStyle::Text);

// The failure of a first load: the text, "Retry" ("retryButton") and "Go Back" ("goBackButton").
QWidget *loadFailure(QWidget *parent, const QString &text, std::function<void()> onRetry,
                     std::function<void()> onBack);

// A page that scrolls on the warm background, added to `into`: its transparent content, named
// `name`, holds the column this answers (`column->parentWidget()` is the content).
QVBoxLayout *scrollingPage(QBoxLayout *into, QWidget *parent, const QString &name, const QMargins &margins,
                           int spacing);

} // namespace PurchaseUi
