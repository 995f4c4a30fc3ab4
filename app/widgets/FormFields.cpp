#include "widgets/FormFields.h"

#include "models/IndianStates.h"
#include "theme/AppColors.h"
#include "widgets/AppGlyphs.h"
#include "widgets/IconButton.h"
#include "widgets/Navigator.h"
#include "widgets/UnsavedChanges.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace FormFields {

QWidget *appBar(QWidget *screen, const QString &title)
{
    auto *bar = new QWidget(screen);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#appBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(AppColors::surface.name(), AppColors::border.name()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setText(AppGlyphs::backArrow);
    back->setAutoRaise(true);
    IconButton::mark(back);
    back->setStyleSheet(QStringLiteral("QToolButton { font-size: 20px; color: %1; border: none; min-width: 40px; min-height: 36px; }")
                            .arg(AppColors::darkText.name()));
    QObject::connect(back, &QToolButton::clicked, screen, [screen] { UnsavedChanges::leave(screen); });
    auto *name = new QLabel(title, bar);
    name->setObjectName(QStringLiteral("appBarTitle"));
    name->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600; color: %1;").arg(AppColors::darkText.name()));
    row->addWidget(back);
    row->addWidget(name, 1);
    return bar;
}

QLabel *fieldLabel(const QString &label, bool required)
{
    QString text = label.toHtmlEscaped();
    if (label.endsWith(QLatin1Char('*'))) {
        text = label.chopped(1).trimmed().toHtmlEscaped();
        required = true;
    }
    auto *shown = new QLabel;
    shown->setTextFormat(Qt::RichText);
    shown->setText(required ? QStringLiteral("%1<span style=\"color:%2\"> *</span>").arg(text, AppColors::error.name())
                            : text);
    shown->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(AppColors::darkText.name()));
    return shown;
}

static QVBoxLayout *fieldBox(QVBoxLayout *into, QLabel *label)
{
    auto *box = new QVBoxLayout;
    box->setSpacing(6);
    box->addWidget(label);
    into->addLayout(box);
    return box;
}

QLineEdit *addLine(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                   const QString &help)
{
    QVBoxLayout *box = fieldBox(into, fieldLabel(label));
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(40);
    box->addWidget(edit);
    if (!help.isEmpty()) {
        auto *note = new QLabel(help);
        note->setObjectName(objectName + QStringLiteral("Help"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::mutedText.name()));
        box->addWidget(note);
    }
    return edit;
}

QPlainTextEdit *addText(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                        int lines)
{
    QVBoxLayout *box = fieldBox(into, fieldLabel(label));
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 24);
    box->addWidget(edit);
    return edit;
}

QComboBox *addStatePicker(QVBoxLayout *into, const QString &objectName, const QString &label, const QString &hint,
                          const QString &current)
{
    QVBoxLayout *box = fieldBox(into, fieldLabel(label, true));
    auto *picker = new QComboBox;
    picker->setObjectName(objectName);
    picker->setPlaceholderText(hint);
    picker->setMinimumHeight(40);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(12);
    picker->view()->setTextElideMode(Qt::ElideRight);
    picker->addItems(IndianStates::all());
    picker->setCurrentIndex(current.trimmed().isEmpty() ? -1 : int(IndianStates::all().indexOf(current)));
    box->addWidget(picker);
    return picker;
}

QString chosenState(const QComboBox *picker)
{
    return picker->currentIndex() < 0 ? QString() : picker->currentText();
}

} // namespace FormFields
