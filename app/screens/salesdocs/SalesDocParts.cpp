/*
 * Small helpers that turn document values into display text or widgets and translate the answers
 * of dialogs and editors into optionals. They hold no state, so each can be called on its own.
 */
#include "SalesDocParts.h"

#include "utils/DateText.h"
#include "utils/IstTime.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/UiParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QVariantMap>

namespace SalesDocParts {

// The trimming serves the test alone: a name with outer spaces is returned unchanged, while "   "
// becomes the walk-in text.
QString customerOf(const QString &name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("Walk-in Customer") : name;
}

QString dateTime(const QString &text)
{
    return DateText::instantDateTime(text);
}

// Callers add their own content to the returned card's layout, below the heading and divider.
QFrame *section(QWidget *parent, const QString &title, const QString &name, bool divided)
{
    QFrame *card = UiParts::card(parent);
    card->setObjectName(name);
    QLabel *heading = UiParts::text(title, card, 11, true);
    heading->setObjectName(name + QStringLiteral("Title"));
    card->layout()->addWidget(heading);
    if (divided)
        card->layout()->addWidget(UiParts::divider(card));
    return card;
}

// The labels belong to `parent`, but the row has no owner until the caller adds it to a layout.
QHBoxLayout *summaryRow(QWidget *parent, const QString &label, const QString &value, const QString &name, bool strong)
{
    auto *row = new QHBoxLayout;
    row->addWidget(UiParts::text(label, parent, strong ? 11 : 10, strong));
    row->addStretch();
    QLabel *shown = UiParts::text(value, parent, strong ? 12 : 10, true);
    shown->setObjectName(name);
    shown->setWordWrap(false);
    row->addWidget(shown);
    return row;
}

// Never yields false: a refusal becomes an empty optional, which is how the runner learns to stop.
QCoro::Task<std::optional<bool>> confirmed(QWidget *parent, QString title, QString text)
{
    const bool yes = co_await ConfirmDialog::ask(parent, std::move(title), std::move(text), QStringLiteral("Delete"));
    co_return yes ? std::optional(true) : std::nullopt;
}

// Checks the stored type before converting, because toLongLong would turn a missing id into 0. A
// double 42.0 gives 42; a missing key or the text "42" gives none.
std::optional<qint64> invoiceIdOf(const QVariant &editorResult)
{
    if (editorResult.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant id = editorResult.toMap().value(QStringLiteral("invoice_id"));
    const int type = id.typeId();
    if (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int)
        return std::nullopt;
    return id.toLongLong();
}

} // namespace SalesDocParts
