#include "widgets/UiParts.h"

#include "widgets/CircularProgressIndicator.h"
#include "widgets/IconButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>

QWidget *UiParts::appBar(QWidget *parent, const QString &title, std::function<void()> onBack)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setStyleSheet(QStringLiteral("#appBar { background: #FFFFFF; border-bottom: 1px solid #DED9D3; }"));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    auto *back = new QPushButton(QStringLiteral("←"), bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Back"));
    back->setFlat(true);
    back->setFixedSize(40, 40);
    IconButton::mark(back);
    back->setStyleSheet(QStringLiteral("QPushButton { font-size: 20px; color: #2C2520; border: none; }"));
    QObject::connect(back, &QPushButton::clicked, bar, [onBack] { onBack(); });
    row->addWidget(back);
    auto *label = text(title, bar, 14, true);
    label->setObjectName(QStringLiteral("appBarTitle"));
    row->addWidget(label, 1);
    return bar;
}

QFrame *UiParts::card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    // Styled through a property, so a card may still get an object name of its own.
    frame->setProperty("itemsCard", true);
    frame->setStyleSheet(QStringLiteral(
        "QFrame[itemsCard=\"true\"] { background: #FFFFFF; border: 1px solid #DED9D3; border-radius: 14px; }"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    return frame;
}

QLabel *UiParts::text(const QString &value, QWidget *parent, int pointSize, bool bold, const QString &color)
{
    auto *label = new QLabel(value, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                             .arg(color.isEmpty() ? QStringLiteral("#2C2520") : color));
    return label;
}

QLabel *UiParts::muted(const QString &value, QWidget *parent)
{
    return text(value, parent, 9, false, QStringLiteral("#A09890"));
}

QFrame *UiParts::divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #DED9D3; border: none;"));
    return line;
}

QWidget *UiParts::emptyPanel(QWidget *parent, const QString &title, const QString &line, const QString &buttonText,
                             std::function<void()> onButton)
{
    auto *panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(panel);
    layout->addStretch();
    auto *head = text(title, panel, 13, true);
    head->setAlignment(Qt::AlignCenter);
    layout->addWidget(head);
    auto *sub = muted(line, panel);
    sub->setAlignment(Qt::AlignCenter);
    layout->addWidget(sub);
    if (!buttonText.isEmpty()) {
        auto *button = new QPushButton(buttonText, panel);
        button->setObjectName(QStringLiteral("emptyPanelButton"));
        button->setStyleSheet(outlinedButtonStyle());
        QObject::connect(button, &QPushButton::clicked, panel, [onButton] {
            if (onButton)
                onButton();
        });
        layout->addWidget(button, 0, Qt::AlignCenter);
    }
    layout->addStretch();
    return panel;
}

QWidget *UiParts::errorPanel(QWidget *parent, const QString &message, std::function<void()> onRetry)
{
    auto *panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(panel);
    layout->addStretch();
    auto *icon = text(QStringLiteral("☁"), panel, 28, false, QStringLiteral("#A09890"));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto *label = text(message, panel, 11);
    label->setObjectName(QStringLiteral("errorText"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto *retry = new QPushButton(QStringLiteral("Retry"), panel);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setStyleSheet(outlinedButtonStyle());
    QObject::connect(retry, &QPushButton::clicked, panel, [onRetry] { onRetry(); });
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch();
    return panel;
}

QWidget *UiParts::loadingPanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(panel);
    layout->addStretch();
    layout->addWidget(new CircularProgressIndicator(panel), 0, Qt::AlignCenter);
    layout->addStretch();
    return panel;
}

void UiParts::clear(QBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        if (auto *inner = qobject_cast<QBoxLayout *>(item->layout()))
            clear(inner);
        delete item;
    }
}

QString UiParts::fieldStyle()
{
    return QStringLiteral(
        "QLineEdit, QPlainTextEdit, QComboBox { background: #FFFFFF; border: 1px solid #DED9D3; border-radius: 10px;"
        " padding: 8px 10px; color: #2C2520; }"
        "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 1px solid #6B5A4E; }"
        "QComboBox:disabled { color: #A09890; background: #F5F3F0; }");
}

QString UiParts::outlinedButtonStyle()
{
    return QStringLiteral(
        "QPushButton { background: #FFFFFF; border: 1px solid #DED9D3; border-radius: 12px;"
        " color: #2C2520; } QPushButton:hover { border-color: #6B5A4E; }"
        "QPushButton:disabled { color: #A09890; }");
}
