#pragma once

// A shop opened with the application's theme applied as the application applies it, and the
// look of a shown page checked: no widget on it carries a style sheet of its own. With
// ZENTU_LOOK_GALLERY set to a folder, each page is also saved there as a PNG, so two builds can
// be compared picture by picture (scripts/look-gallery.sh does that).
#include "AwaitTask.h"
#include "TestBackend.h"
#include "WidgetTest.h"
#include "WorkspaceFixture.h"
#include "services/invoices/InvoiceService.h"
#include "services/items/ItemService.h"
#include "services/orders/OrderService.h"
#include "services/parties/CustomerService.h"
#include "services/parties/SupplierService.h"
#include "services/purchases/ExpenseService.h"
#include "theme/AppTheme.h"
#include "widgets/CircularProgressIndicator.h"
#include "widgets/InputPolicy.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScrollArea>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <optional>

class Look : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        if (IsSkipped())
            return;
        auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
        m_before = {application->palette(), application->font(), application->styleSheet()};
        AppTheme::lightTheme().applyTo(*application);
        InputPolicy::install(*application);
    }

    void TearDown() override
    {
        WorkspaceFixture::TearDown();
        if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()); application && m_before) {
            application->setStyleSheet(m_before->sheet);
            application->setPalette(m_before->palette);
            application->setFont(m_before->font);
        }
    }

    // Waits until nothing under the host shows a spinner, then for the redraws after it.
    void waitLoaded(const QString &page)
    {
        const bool loaded = waitUntil([&] {
            for (auto *spinner : host->findChildren<CircularProgressIndicator *>())
                if (spinner->isVisible())
                    return false;
            return true;
        }, 15000);
        EXPECT_TRUE(loaded) << page.toStdString() << " kept its spinner";
        // Then until the page stops changing (a section fades in, answers redraw it).
        QImage previous;
        QElapsedTimer sinceGrab;
        const bool still = waitUntil([&] {
            if (sinceGrab.isValid() && sinceGrab.elapsed() < 250)
                return false;
            sinceGrab.start();
            QImage now = host->grab().toImage();
            const bool same = now == previous;
            previous = std::move(now);
            return same;
        }, 10000);
        EXPECT_TRUE(still) << page.toStdString() << " kept changing";
    }

    // Saves a picture of `shown` as the page `page` when a gallery folder is named.
    static void savePicture(const QString &page, QWidget *shown)
    {
        if (const QString folder = qEnvironmentVariable("ZENTU_LOOK_GALLERY"); !folder.isEmpty()) {
            QDir().mkpath(folder);
            QString file = page.toLower();
            file.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
            shown->grab().save(folder + QLatin1Char('/') + file + QStringLiteral(".png"));
        }
    }

    // Saves the page's picture when a gallery folder is named, and lists the shown widgets that
    // carry a style sheet of their own.
    void look(const QString &page)
    {
        waitLoaded(page);
        savePicture(page, &*host);
        QStringList own;
        for (QWidget *widget : host->findChildren<QWidget *>())
            if (widget->isVisible() && !widget->styleSheet().isEmpty())
                own << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                       widget->objectName());
        own.removeDuplicates();
        EXPECT_TRUE(own.isEmpty()) << page.toStdString() << " has " << own.size()
                                   << " widgets with a style sheet of their own:\n  "
                                   << own.join(QStringLiteral("\n  ")).toStdString();
    }

    // A taxed shop with a little of everything, so lists show rows and details show figures.
    struct Shop {
        qint64 invoiceId = 0;
        qint64 orderId = 0;
    };

    Shop openShop()
    {
        signIn(newUser(QStringLiteral("owner")));
        const QString businessId = createBusiness(QStringLiteral("Mehta General Store"));
        TestBackend::admin()->exec("UPDATE business_profiles SET tax_system_enabled = true, address = 'MG Road', "
                                   "state = 'Maharashtra', gst_number = '27ABCDE1234F1Z5' WHERE business_id = $1",
                                   {businessId.toUtf8()});
        Item rice;
        rice.name = QStringLiteral("Basmati Rice 1kg");
        rice.unitOfMeasure = QStringLiteral("Piece");
        rice.sellPrice = 120;
        rice.purchasePrice = 90;
        rice.stock = 50;
        const qint64 riceId = awaitTask(ItemService::addItem(rice));
        Item oil = rice;
        oil.name = QStringLiteral("Sunflower Oil 1L");
        oil.sellPrice = 165;
        oil.purchasePrice = 140;
        oil.stock = 3;
        awaitTask(ItemService::addItem(oil));
        Customer customer;
        customer.name = QStringLiteral("Asha Traders");
        customer.phone = QStringLiteral("9845012345");
        awaitTask(CustomerService::addCustomer(customer));
        Supplier supplier;
        supplier.name = QStringLiteral("Rao Wholesale");
        supplier.phone = QStringLiteral("9845098765");
        awaitTask(SupplierService::addSupplier(supplier));

        Shop shop;
        Invoice invoice;
        invoice.customerName = customer.name;
        invoice.customerPhone = customer.phone;
        invoice.paymentMode = QStringLiteral("credit");
        invoice.subtotal = invoice.grandTotal = 240;
        InvoiceLine line;
        line.itemId = riceId;
        line.itemNameSnapshot = rice.name;
        line.quantity = 2;
        line.sellPriceSnapshot = 120;
        line.lineTotal = 240;
        shop.invoiceId = awaitTask(InvoiceService::createInvoice(invoice, {line}, 100.0, QStringLiteral("cash")))
                             .value("invoice_id")
                             .toInteger();
        SalesOrder order;
        order.customerName = customer.name;
        order.customerPhone = customer.phone;
        SalesOrderItem orderLine;
        orderLine.itemId = riceId;
        orderLine.itemName = rice.name;
        orderLine.unitPrice = 120;
        orderLine.quantity = 3;
        orderLine.lineTotal = 360;
        shop.orderId = awaitTask(OrderService::createOrder({orderLine}, order));
        awaitTask(ExpenseService::createExpense(QStringLiteral("Rent"), 1180, QStringLiteral("bank"),
                                                QStringLiteral("March"), QStringLiteral("gst_expense"),
                                                QStringLiteral("tax_inclusive"), 18, true));
        return shop;
    }

    // Saves a picture of a dialog window of its own, checks that neither it nor a widget in it
    // carries a style sheet of its own, and closes it.
    void lookAtDialog(const QString &name, QDialog *dialog)
    {
        WAIT_UNTIL(dialog->isVisible(), 5000);
        settleEvents();
        savePicture(name, dialog);
        QStringList own;
        for (QWidget *widget : dialog->findChildren<QWidget *>())
            if (widget->isVisible() && !widget->styleSheet().isEmpty())
                own << QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"")
                           + widget->objectName() + QLatin1Char('"');
        if (!dialog->styleSheet().isEmpty())
            own << QStringLiteral("the dialog");
        EXPECT_TRUE(own.isEmpty()) << name.toStdString() << ": " << own.join(QStringLiteral(", ")).toStdString();
        dialog->reject();
    }

    // Scrolls the scroll area holding `widget` until it shows and stays where it is.
    void reveal(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        const QPointer<QWidget> shownWidget(widget);
        QScrollArea *scroll = nullptr;
        for (QWidget *up = widget->parentWidget(); up && !scroll; up = up->parentWidget())
            scroll = qobject_cast<QScrollArea *>(up);
        ASSERT_NE(scroll, nullptr);
        QRect last;
        const bool shown = waitUntil([&] {
            if (!shownWidget)
                return false;
            scroll->ensureWidgetVisible(widget, 0, 0);
            const QRect now(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
            const bool settled = now == last && scroll->viewport()->rect().intersects(now);
            last = now;
            return settled;
        }, 5000);
        EXPECT_TRUE(shown) << widget->objectName().toStdString() << " did not come into view";
    }

    void openPage(const QString &name, QWidget *page)
    {
        QCoro::Task<QVariant> shown = Navigator::push(page);
        WAIT_UNTIL(Navigator::top() == page, 5000);
        look(name);
        Navigator::popTop();
        WAIT_UNTIL(Navigator::top() != page, 5000);
    }

private:
    struct Before {
        QPalette palette;
        QFont font;
        QString sheet;
    };
    std::optional<Before> m_before;
};

