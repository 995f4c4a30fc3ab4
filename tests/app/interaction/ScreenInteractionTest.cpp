// The first things a shop owner meets on the item and party screens, through the real window:
// clicking a category suggestion, the message bar over a sheet's buttons, the menus, the icon
// buttons, the sign-in code boxes and the texts of Indian scripts.
#include "AwaitTask.h"
#include "InteractionWindow.h"
#include "TestBackend.h"
#include "desktop/AppDrawer.h"
#include "items/ItemsTestWorld.h"
#include "screens/auth/OtpVerificationScreen.h"
#include "screens/items/AddItemScreen.h"
#include "screens/items/AdjustStockDialog.h"
#include "screens/items/ItemDetailScreen.h"
#include "screens/invoices/InvoiceDetailScreen.h"
#include "screens/items/ItemsScreen.h"
#include "screens/parties/AddCustomerScreen.h"
#include "screens/parties/CustomersSuppliersScreen.h"
#include "screens/purchases/PurchaseBillScreen.h"
#include "screens/quotations/CreateQuotationScreen.h"
#include "screens/quotations/QuotationDetailScreen.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "services/quotations/QuotationService.h"
#include "widgets/AppGlyphs.h"
#include "widgets/MessageBar.h"
#include "widgets/Navigator.h"
#include "widgets/PrimaryButton.h"
#include "widgets/SuggestionList.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

namespace {

double luminance(QColor colour)
{
    auto channel = [](double v) {
        v /= 255;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct MenuLook {
    QColor background;
    double textContrast = 0;
    QStringList entries;
};

// Opens a menu with `open` (a click), photographs it as drawn and closes it: the colour most of
// it is drawn in, and the strongest contrast any of its pixels makes with that colour (its text).
MenuLook lookOfMenuOpenedBy(const std::function<void()> &open)
{
    MenuLook look;
    QImage shot;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        shot = menu->grab().toImage();
        for (QAction *action : menu->actions())
            look.entries.append(action->text());
        poll.stop();
        menu->close();
    });
    poll.start();
    open();
    [&] { WAIT_UNTIL(!shot.isNull(), 5000); }();
    if (shot.isNull())
        return look;
    QHash<QRgb, int> counts;
    for (int y = 3; y < shot.height() - 3; ++y)
        for (int x = 3; x < shot.width() - 3; ++x)
            ++counts[shot.pixel(x, y)];
    QRgb common = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(common))
            common = it.key();
    look.background = QColor(common);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        look.textContrast = std::max(look.textContrast, contrast(look.background, QColor(it.key())));
    return look;
}

// Where a button may draw its text: its rectangle less its border and padding.
QRect contentsOf(const QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
}

QString pictureFile(const QTemporaryDir &dir)
{
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(0xC0, 0x30, 0x30));
    const QString path = dir.filePath("mug.png");
    picture.save(path);
    return path;
}

} // namespace

// Clicking the suggestion "Flour & Grains" fills the field; the list, refilled by the new text,
// is rebuilt only after the click is over (it used to delete the clicked row inside its own click).
TEST(ItemScreensThroughTheWindow, ClickingACategorySuggestionFillsTheField)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    for (const char *category : {"Flour & Grains", "Flowers", "Spices"}) {
        Item item;
        item.name = QStringLiteral("Sample of ") + category;
        item.category = category;
        awaitTask(ItemService::addItem(item));
    }
    InteractionWindow window;
    auto *form = new AddItemScreen;
    Navigator::push(form);
    WAIT_UNTIL(!form->isLoading(), 15000);
    auto *category = named<QLineEdit>(form, "categoryField");
    auto *suggestions = named<SuggestionList>(form, "categorySuggestions");
    form->findChild<QScrollArea *>()->ensureWidgetVisible(category, 0, 250);
    window.click(category);
    QTest::keyClicks(category, "fl");
    WAIT_UNTIL(suggestions->isVisible(), 5000);
    EXPECT_EQ(suggestions->suggestions(), QStringList({"Flour & Grains", "Flowers"}));
    // As tall as its rows, not a fixed box.
    EXPECT_LE(suggestions->height(), 2 * suggestions->sizeHintForRow(0) + 8);

    window.clickAt(suggestions->viewport()->mapTo(&window.host, suggestions->visualItemRect(suggestions->item(0)).center()));
    WAIT_EQ(category->text(), QString("Flour & Grains"), 5000);
    WAIT_UNTIL(!suggestions->isVisible(), 5000);
    EXPECT_FALSE(category->hasFocus());

    // Typing again offers the list again; another click chooses again.
    window.click(category);
    category->selectAll();
    QTest::keyClicks(category, "Flo");
    WAIT_UNTIL(suggestions->isVisible() && suggestions->count() == 2, 5000);
    window.clickAt(suggestions->viewport()->mapTo(&window.host, suggestions->visualItemRect(suggestions->item(1)).center()));
    WAIT_EQ(category->text(), QString("Flowers"), 5000);
}

// An error bar over the adjust-stock sheet stays above its Save and Cancel buttons, and a click
// on "Save Decrease" while it shows saves.
TEST(ItemScreensThroughTheWindow, MessageBarLeavesTheSheetsButtonsClickable)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item item = world.addItem("Basmati Rice 5kg", 10, 400, 520);
    InteractionWindow window;
    auto *sheet = new AdjustStockDialog(item);
    Navigator::push(sheet);
    auto *save = named<PrimaryButton>(sheet, "saveButton");
    auto *cancel = named<QPushButton>(sheet, "cancelButton");
    window.click(named<QPushButton>(sheet, "decreaseCard"));
    EXPECT_EQ(save->text(), "Save Decrease");

    window.click(save);
    ASSERT_EQ(MessageBar::currentText(sheet), "Enter a valid quantity.");
    auto *bar = window.host.findChild<QWidget *>("MessageBar");
    ASSERT_NE(bar, nullptr);
    for (QWidget *button : {static_cast<QWidget *>(save), static_cast<QWidget *>(cancel)}) {
        const QRect shown(button->mapTo(&window.host, QPoint(0, 0)), button->size());
        EXPECT_FALSE(bar->geometry().intersects(shown)) << button->objectName().toStdString();
        QWidget *hit = window.host.childAt(window.centreOf(button));
        EXPECT_TRUE(hit == button || button->isAncestorOf(hit)) << button->objectName().toStdString();
    }

    auto *quantity = named<QLineEdit>(sheet, "quantityField");
    window.click(quantity);
    QTest::keyClicks(quantity, "3");
    if (MessageBar::currentText(sheet).isEmpty()) // a slow run outlasted the bar's seconds
        MessageBar::show(sheet, "Enter a valid quantity.");
    const QPointer<QWidget> closing(sheet);
    window.click(save);
    WAIT_UNTIL(!closing || !Navigator::isMounted(closing), 15000);
    EXPECT_EQ(awaitTask(ItemService::getItemById(*item.id))->stock, 7);
}

// The same on a form: the refusal's bar does not sit on the form's save button.
TEST(ItemScreensThroughTheWindow, MessageBarStaysOffAFormsSaveButton)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    InteractionWindow window(QSize(900, 700));
    auto *form = new AddCustomerScreen;
    Navigator::push(form);
    auto *save = named<PrimaryButton>(form, "saveButton");
    named<QScrollArea>(form, "formScroll")->ensureWidgetVisible(save);
    settleEvents();
    window.click(save);
    ASSERT_EQ(MessageBar::currentText(form), "Customer name is required");
    auto *bar = window.host.findChild<QWidget *>("MessageBar");
    EXPECT_FALSE(bar->geometry().intersects(QRect(save->mapTo(&window.host, QPoint(0, 0)), save->size())));
    QWidget *hit = window.host.childAt(window.centreOf(save));
    EXPECT_TRUE(hit == save || save->isAncestorOf(hit));
}

// Every menu is drawn in one style: readable dark text on white (the item card's menu used to
// draw dark text on black).
TEST(ItemScreensThroughTheWindow, EveryMenuDrawsReadableTextInOneStyle)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    world.addItem("Toor Dal 1kg", 0, 90, 120);
    InteractionWindow window;
    auto *items = new ItemsScreen;
    Navigator::push(items);
    WAIT_UNTIL(!items->isLoading() && items->findChild<QToolButton *>("itemActions"), 15000);

    auto *actions = items->findChild<QToolButton *>("itemActions");
    // Clicked on the buttons themselves: the menus are under test here, not where clicks land.
    const MenuLook card = lookOfMenuOpenedBy([&] { QTest::mouseClick(actions, Qt::LeftButton); });
    const MenuLook filter = lookOfMenuOpenedBy([&] { QTest::mouseClick(named<QPushButton>(items, "filterButton"), Qt::LeftButton); });
    auto *parties = new CustomersSuppliersScreen;
    Navigator::push(parties);
    const MenuLook view = lookOfMenuOpenedBy([&] { QTest::mouseClick(named<QToolButton>(parties, "viewModeButton"), Qt::LeftButton); });

    EXPECT_TRUE(card.entries.contains("Archive Item")) << card.entries.join(", ").toStdString();
    EXPECT_TRUE(filter.entries.contains("Show Archived"));
    EXPECT_TRUE(view.entries.contains("Show Archived"));
    for (const MenuLook &look : {card, filter, view}) {
        SCOPED_TRACE(look.entries.join(", ").toStdString());
        EXPECT_GT(luminance(look.background), 0.9) << look.background.name().toStdString();
        EXPECT_GE(look.textContrast, 7.0);
        EXPECT_EQ(look.background, card.background);
    }
}

// Small one-glyph buttons (search clear, remove picture, the sheet's close, the back arrows, a
// title bar's actions, the scan buttons) leave their glyph room to be drawn, and draw a real
// glyph of the theme's fonts, never the missing-glyph box.
TEST(ItemScreensThroughTheWindow, IconButtonsHaveRoomForTheirGlyph)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const Item item = world.addItem("Ghee 500ml", 4, 250, 300);
    Quotation quotation;
    quotation.customerName = "Meera Stores";
    QuotationLine line;
    line.itemId = item.id;
    line.itemNameSnapshot = item.name;
    line.quantity = 1;
    line.sellPriceSnapshot = line.lineTotal = 300;
    quotation.subtotal = quotation.grandTotal = 300;
    const qint64 quotationId =
        awaitTask(QuotationService::createQuotation(quotation, {line})).value("quotation_id").toInteger();
    Invoice header;
    header.customerName = "Meera Stores";
    header.paymentMode = "credit";
    header.subtotal = header.grandTotal = 300;
    InvoiceLine sold;
    sold.itemNameSnapshot = "Service";
    sold.quantity = 1;
    sold.sellPriceSnapshot = sold.lineTotal = 300;
    const QList<InvoiceLine> soldLines{sold};
    const qint64 invoiceId =
        awaitTask(InvoiceService::createInvoice(header, soldLines)).value("invoice_id").toInteger();
    QTemporaryDir dir;
    InteractionWindow window;

    // Each screen on top of the stack, as shown, with its optional buttons brought up.
    const struct {
        std::function<QWidget *()> open;
        QStringList buttons;
    } screens[] = {
        {[] {
             auto *list = new ItemsScreen;
             Navigator::push(list);
             QTest::keyClicks(named<QLineEdit>(list, "searchField"), "gh");
             return list;
         },
         {"clearSearchButton"}},
        {[&] {
             auto *form = new AddItemScreen(item);
             Navigator::push(form);
             form->setPickedImageForTesting(pictureFile(dir));
             return form;
         },
         {"removeImageButton", "backButton", "scanButton"}},
        {[&] {
             auto *details = new ItemDetailScreen(item);
             Navigator::push(details);
             return details;
         },
         {"backButton", "editButton"}},
        {[&] {
             auto *sheet = new AdjustStockDialog(item);
             Navigator::push(sheet);
             return sheet;
         },
         {"closeButton"}},
        {[] {
             auto *parties = new CustomersSuppliersScreen;
             Navigator::push(parties);
             QTest::keyClicks(named<QLineEdit>(parties, "searchField"), "ra");
             return parties;
         },
         {"clearSearch", "viewModeButton"}},
        {[] {
             auto *customer = new AddCustomerScreen;
             Navigator::push(customer);
             return customer;
         },
         {"backButton"}},
        {[&] {
             auto *detail = new QuotationDetailScreen(quotationId);
             Navigator::push(detail);
             waitUntil([&] { return !detail->isLoading(); }); // a button missing below fails the case
             return detail;
         },
         {"backButton", "previewPdfButton", "sharePdfButton", "menuButton"}},
        {[] {
             auto *bill = new PurchaseBillScreen;
             Navigator::push(bill);
             waitUntil([&] { return !bill->isLoading(); });
             return bill;
         },
         {"backButton", "scanButton"}},
        {[] {
             auto *editor = new CreateQuotationScreen;
             Navigator::push(editor);
             waitUntil([&] { return !editor->isLoading(); });
             return editor;
         },
         {"backButton", "numberModeButton", "scanButton"}},
        {[&] {
             auto *detail = new InvoiceDetailScreen(invoiceId);
             Navigator::push(detail);
             waitUntil([&] { return !detail->isLoading(); });
             return detail;
         },
         {"backButton", "downloadButton", "editButton", "deleteButton", "receivePaymentButton"}},
    };
    for (const auto &row : screens) {
        QWidget *screen = row.open();
        settleEvents();
        for (const QString &name : row.buttons) {
            SCOPED_TRACE((screen->objectName() + "/" + name).toStdString());
            auto *button = named<QAbstractButton>(screen, name);
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isVisible());
            const QRect glyph = button->fontMetrics().tightBoundingRect(button->text());
            const QRect room = contentsOf(button);
            EXPECT_GE(room.width(), glyph.width()) << button->text().toStdString();
            EXPECT_GE(room.height(), glyph.height()) << button->text().toStdString();
            QTextLayout layout(button->text(), button->font());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            for (const QGlyphRun &run : layout.glyphRuns())
                for (quint32 index : run.glyphIndexes())
                    EXPECT_NE(index, 0u) << button->text().toStdString() << " has no glyph in "
                                         << run.rawFont().familyName().toStdString();
        }
    }
}

// The picked picture fills its 220-high box across the box's width.
TEST(ItemScreensThroughTheWindow, PickedPictureFillsItsBox)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    QTemporaryDir dir;
    InteractionWindow window;
    auto *form = new AddItemScreen;
    Navigator::push(form);
    form->setPickedImageForTesting(pictureFile(dir));
    auto *preview = named<QLabel>(form, "imagePreview");
    settleEvents();
    EXPECT_GT(preview->width(), 500);
    EXPECT_EQ(preview->pixmap().size(), preview->contentsRect().size());
    window.host.resize(800, 800);
    settleEvents();
    EXPECT_EQ(preview->pixmap().size(), preview->contentsRect().size()) << "after the window narrowed";
}

// A long item name uses the card's width before it wraps, and an "Archived" badge or a "NEW"
// tag keeps its own height in a taller row.
TEST(ItemScreensThroughTheWindow, CardNamesUseTheWidthAndTagsKeepTheirSize)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    const QString longName = "Premium Kashmiri Saffron Strands Grade A+ Gift Box 2g";
    world.addItem(longName, 0, 900, 1200);
    InteractionWindow window;
    auto *items = new ItemsScreen;
    Navigator::push(items);
    WAIT_UNTIL(!items->isLoading() && items->findChild<QLabel *>("itemName"), 15000);
    settleEvents();
    auto *name = items->findChild<QLabel *>("itemName");
    EXPECT_EQ(name->text(), longName);
    EXPECT_LT(name->height(), 2 * name->fontMetrics().lineSpacing()) << "wrapped at " << name->width();

    QWidget drawer;
    drawer.resize(AppDrawer::panelWidth, 44);
    auto *entry = new DrawerItem("Quotations", AppGlyphs::quoteSheet, false, {}, true, QColor(), &drawer);
    entry->setGeometry(0, 0, AppDrawer::panelWidth, 44);
    drawer.show();
    settleEvents();
    auto *tag = entry->findChild<QLabel *>("newTag");
    ASSERT_NE(tag, nullptr);
    EXPECT_LE(tag->height(), tag->sizeHint().height());
    EXPECT_LT(tag->height(), entry->height());
}

// Pasting a whole code into the first box fills all six and checks it; a refused code reads as
// a person would say it.
TEST(ItemScreensThroughTheWindow, PastedSignInCodeFillsEveryBox)
{
    ZENTU_REQUIRE_BACKEND();
    ItemsTestWorld world;
    InteractionWindow window;
    auto *screen = new OtpVerificationScreen("nobody-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + "@example.in");
    Navigator::push(screen);
    auto *first = named<QLineEdit>(screen, "otpBox0");
    first->setFocus();
    QGuiApplication::clipboard()->setText("Your code: 123 456\n");
    QTest::keySequence(first, QKeySequence::Paste);
    WAIT_EQ(named<QLineEdit>(screen, "otpBox5")->text(), QString("6"), 5000);
    EXPECT_EQ(screen->code(), "123456");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(named<QLineEdit>(screen, QString("otpBox%1").arg(i))->text(), QString::number(i + 1));
    WAIT_EQ(screen->errorText(), QString("This code has expired or is wrong. Request a new code."), 15000);
}

// Names in Indian scripts, the app's own glyphs and emoji are drawn from real glyphs of the
// theme's fonts, never the missing-glyph box.
TEST(AppFonts, IndianScriptsGlyphsAndEmojiHaveGlyphs)
{
    const QFont font = AppTheme::lightTheme().font;
    const QStringList texts = {
        QString::fromUtf8("राम किराना स्टोर"), QString::fromUtf8("ગુજરાત ટ્રેડર્સ"), QString::fromUtf8("தமிழ் ஸ்டோர்ஸ்"),
        QString::fromUtf8("বাংলা"),            QString::fromUtf8("ਪੰਜਾਬ"),          QString::fromUtf8("ಕನ್ನಡ"),
        QString::fromUtf8("తెలుగు"),            QString::fromUtf8("മലയാളം"),         QString::fromUtf8("ଓଡ଼ିଆ"),
        QStringLiteral("\u26DF"),               QString::fromUtf8("😀👍"),            QStringLiteral("₹ 1,250"),
        AppGlyphs::people + AppGlyphs::shop + AppGlyphs::wallet + AppGlyphs::quoteSheet + AppGlyphs::badge
            + AppGlyphs::logout + AppGlyphs::group + AppGlyphs::gear,
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            for (quint32 index : run.glyphIndexes()) {
                ++glyphs;
                EXPECT_NE(index, 0u) << "drawn with the missing-glyph box in " << run.rawFont().familyName().toStdString();
            }
        }
        EXPECT_GT(glyphs, 0);
    }
}
