/*
 * Builds a fixed, scrollable page of text cards once, in the constructor; nothing on it changes
 * afterwards. The constructor fills the column of a ScrollPage from top to bottom, making each
 * card with cardSection and its wrapped text with paragraph. Contents are created without a parent
 * and get one when a card or layout takes them, so each must be handed on to be shown and freed
 * with the page.
 */
#include "AboutScreen.h"

#include "theme/AppColors.h"
#include "widgets/ScrollPage.h"
#include "widgets/Text.h"

#include <QFrame>
#include <QVBoxLayout>

namespace {

// A full-width white card with its title above its content.
QFrame *cardSection(const QString &title, QWidget *content, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setProperty("card", true);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    auto *heading = Text::label(title, 16, QFont::DemiBold, AppColors::darkText, card);
    column->addWidget(heading);
    // The content may arrive without a parent, as a lone paragraph or a container of several; from
    // here the card owns it and deletes it with itself.
    content->setParent(card);
    column->addWidget(content);
    return card;
}

// Answers a label without a parent, so the caller must put it into a layout or a card. Word wrap
// lets long text grow downwards instead of forcing the page wider.
QLabel *paragraph(const QString &text)
{
    auto *label = Text::label(text, 14, QFont::Normal, AppColors::darkText);
    label->setWordWrap(true);
    return label;
}

} // namespace

AboutScreen::AboutScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutScreen"));
    Text::fillBackground(this, AppColors::background);
    auto *page = ScrollPage::filling(
        this, {.background = AppColors::background, .margins = QMargins(24, 24, 24, 24), .spacing = 14});
    QWidget *content = page->column();
    QVBoxLayout *column = page->columnLayout();

    column->addWidget(Text::label(QStringLiteral("Zentu"), 26, QFont::Bold, AppColors::darkText, content));
    column->addWidget(Text::label(QStringLiteral("Version 1.0.11"), 14, QFont::Normal, AppColors::mutedText, content,
                                  QStringLiteral("version")));
    column->addSpacing(6);
    column->addWidget(cardSection(QStringLiteral("About Zentu"),
                                  paragraph(QStringLiteral("Zentu is a business management app for small businesses. "
                                                           "Manage inventory, billing, invoices, orders, team access, "
                                                           "customers, suppliers, reports, and your online catalogue in "
                                                           "one place.")),
                                  content));

    // A bare container, because cardSection accepts a single content widget. Its margins are
    // zeroed since the card already insets its content by 18 and 16.
    auto *features = new QWidget;
    auto *list = new QVBoxLayout(features);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    // The entries are plain char literals, so they are converted at run time; QStringLiteral works
    // only on a literal written in place. A new feature needs just another entry here.
    for (const char *line : {"Inventory and stock tracking", "Billing and invoice management",
                             "Order and DizuRovuraza management", "Customer and supplier records",
                             "Reports, ledgers, and payment tracking", "Team access with permissions"})
        list->addWidget(paragraph(QStringLiteral("- ") + QString::fromUtf8(line)));
    column->addWidget(cardSection(QStringLiteral("Key Features"), features, content));

    auto *support = new QWidget;
    auto *supportColumn = new QVBoxLayout(support);
    supportColumn->setContentsMargins(0, 0, 0, 0);
    supportColumn->addWidget(Text::label(QStringLiteral("Zentu"), 14, QFont::DemiBold, AppColors::darkText));
    supportColumn->addWidget(paragraph(QStringLiteral("For account help, billing support, privacy questions, or "
                                                      "business setup assistance, contact us using the details below.")));
    column->addWidget(cardSection(QStringLiteral("Support"), support, content));

    auto *contact = new QWidget;
    auto *contactColumn = new QVBoxLayout(contact);
    contactColumn->setContentsMargins(0, 0, 0, 0);
    auto *email = paragraph(supportEmail);
    email->setObjectName(QStringLiteral("supportEmail"));
    // Labels are not selectable by default; these flags let the user mark and copy the address
    // with mouse or keyboard.
    email->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    contactColumn->addWidget(email);
    contactColumn->addWidget(paragraph(QStringLiteral("Website: ") + website));
    column->addWidget(cardSection(QStringLiteral("Contact"), contact, content));

    column->addSpacing(8);
    auto *foot = Text::label(QStringLiteral("Built for business owners in India"), 12, QFont::Normal,
                             AppColors::mutedText, content);
    foot->setAlignment(Qt::AlignCenter);
    column->addWidget(foot);
    // Absorbs the spare height of a tall window, which would otherwise be spread between the
    // cards.
    column->addStretch();
}
