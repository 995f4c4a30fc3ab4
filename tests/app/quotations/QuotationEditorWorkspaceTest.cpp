// The quotation editor opened from the workspace at 1280x720 with the app's theme, as a shop
// owner sees it: the form fits the window's width, and an item searched low in the form shows
// its suggestion in view, and a scanned code adds its item.
#include "AwaitTask.h"
#include "WorkspaceFixture.h"
#include "desktop/HomeShell.h"
#include "screens/quotations/CreateQuotationScreen.h"
#include "services/items/ItemService.h"
#include "theme/AppTheme.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class QuotationEditorInWorkspace : public WorkspaceFixture {
protected:
    static void SetUpTestSuite() { AppTheme::lightTheme().applyTo(*qApp); }

    // The new-quotation editor opened from the Quotations section, loaded.
    CreateQuotationScreen *openEditor()
    {
        auto *shell = qobject_cast<HomeShell *>(openGate());
        EXPECT_TRUE(shell) << "the gate showed " << pageName().toStdString();
        if (!shell)
            return nullptr;
        shell->selectSection(QStringLiteral("Quotations"));
        CreateQuotationScreen *editor = nullptr;
        const bool listed = waitUntil([&] {
            QWidget *create = child(shell, QStringLiteral("newQuotationButton"));
            return create && create->isVisible();
        }, 15000);
        EXPECT_TRUE(listed) << "no New Quotation button";
        click(shell, QStringLiteral("newQuotationButton"));
        const bool loaded = waitUntil([&] {
            editor = host->findChild<CreateQuotationScreen *>();
            return editor && !editor->isLoading();
        }, 15000);
        EXPECT_TRUE(loaded) << "the editor did not load";
        settleEvents();
        return loaded ? editor : nullptr;
    }

    // The editor in a new owner's shop that sells one item, "Basmati Rice 1kg", under `barcode`.
    CreateQuotationScreen *openEditorInAShopSelling(const QString &barcode)
    {
        signIn(newUser(QStringLiteral("owner")));
        createBusiness(QStringLiteral("Kapoor Stores"));
        Item rice;
        rice.name = QStringLiteral("Basmati Rice 1kg");
        rice.sellPrice = 120;
        rice.barcodeValue = barcode;
        awaitTask(ItemService::addItem(rice));
        return openEditor();
    }

    // Whether `widget` lies wholly inside what the scroll area shows.
    static bool inView(QScrollArea *scroll, QWidget *widget)
    {
        const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return scroll->viewport()->rect().contains(shown);
    }
};

} // namespace

TEST_F(QuotationEditorInWorkspace, TypingThreeLettersOffersTheItemInView)
{
    CreateQuotationScreen *editor = openEditorInAShopSelling(QString());
    ASSERT_TRUE(editor);
    auto *scroll = child<QScrollArea>(editor, QStringLiteral("formScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the form scrolls sideways";

    type(editor, QStringLiteral("itemSearchField"), QStringLiteral("Bas"));
    QPushButton *offered = nullptr;
    WAIT_UNTIL((offered = child<QPushButton>(editor, QStringLiteral("itemSuggestion"))) != nullptr, 10000);
    EXPECT_TRUE(offered->text().startsWith(QStringLiteral("Basmati Rice 1kg\n")));
    // Low in a 720 high window the list grows below the fold unless the form brings it up.
    WAIT_UNTIL(inView(scroll, offered), 5000);
    EXPECT_TRUE(inView(scroll, child<QWidget>(editor, QStringLiteral("itemSearchField"))));
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);

    click(editor, QStringLiteral("itemSuggestion"));
    WAIT_EQ(editor->lines().size(), 1, 5000);
    EXPECT_EQ(editor->lines().first().bill.item.name, "Basmati Rice 1kg");
}

// A scanned code adds the item whose barcode it is, as the server finds it; a code of no item is
// said and adds nothing.
TEST_F(QuotationEditorInWorkspace, AScannedBarcodeAddsItsItemOrSaysNoneMatched)
{
    CreateQuotationScreen *editor = openEditorInAShopSelling(QStringLiteral("8901234567890"));
    ASSERT_TRUE(editor);

    const auto scan = [&](const QString &code) {
        click(editor, QStringLiteral("scanButton"));
        WAIT_UNTIL(Navigator::top() && Navigator::top()->objectName() == "barcodeScannerScreen", 5000);
        Navigator::popTop(code);
    };
    scan(QStringLiteral(" 8901234567890 "));
    WAIT_EQ(editor->lines().size(), 1, 15000);
    EXPECT_EQ(editor->lines().first().bill.item.name, "Basmati Rice 1kg");

    MessageBar::clear(editor);
    scan(QStringLiteral("8901234567"));
    WAIT_EQ(MessageBar::currentText(editor), QStringLiteral("No item found for scanned barcode/QR"), 15000);
    EXPECT_EQ(editor->lines().size(), 1);
}
