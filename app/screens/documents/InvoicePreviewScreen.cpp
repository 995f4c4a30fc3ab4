/*
 * Shows a finished PDF with a bar to print and share it, and takes a payment for a sales invoice
 * that is not marked paid. The bytes feed a buffer, the buffer feeds the document and the document
 * feeds the view, so each has to outlive the next one in that chain. The title also decides the
 * wording, since the noun found in it names the share button and the line under the heading. Files
 * and payments go through separate runners, and the payment one switches the receive button off
 * while it is busy. A recorded payment ends the page with a message, a signal and then the pop
 * that carries the result.
 */
#include "InvoicePreviewScreen.h"

#include "documents/DocumentSharing.h"
#include "services/invoices/InvoiceService.h"
#include "theme/AppColors.h"
#include "theme/AppStyle.h"
#include "widgets/ActionRunner.h"
#include "widgets/FailureWords.h"
#include "widgets/Navigator.h"
#include "widgets/PaymentEntryDialog.h"
#include "widgets/PrimaryButton.h"
#include "widgets/ScreenTopBar.h"
#include "widgets/Text.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QFrame>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>


InvoicePreviewScreen::InvoicePreviewScreen(QByteArray pdfBytes, QString fileName, QString documentNumber,
                                           std::optional<qint64> invoiceId, std::optional<QString> paymentStatus,
                                           std::optional<QString> title, QWidget *parent)
    : QWidget(parent), m_pdfBytes(std::move(pdfBytes)), m_fileName(std::move(fileName)),
      m_documentNumber(std::move(documentNumber)), m_invoiceId(invoiceId), m_paymentStatus(std::move(paymentStatus)),
      m_title(std::move(title))
{
    setObjectName(QStringLiteral("invoicePreviewScreen"));
    // Two runners keep the busy states apart: printing or sharing does not disable the receive
    // button, as only m_payRunner reports to it.
    m_fileRunner = new ActionRunner(this);
    m_payRunner = new ActionRunner(this);
    m_payRunner->setBusyChanged([this](bool busy) {
        m_receiving = busy;
        // The button exists only when a payment is offered, and it is built further down than this
        // callback, so the pointer can be null here.
        if (m_receiveButton)
            m_receiveButton->setEnabled(!busy);
    });
    AppStyle::mark(this, AppStyle::Page);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Written with this-> because the constructor's `title` parameter hides the method of the same
    // name, and that parameter has already been moved from.
    auto *bar = new ScreenTopBar(this, this->title());
    auto *print = bar->addAction(QStringLiteral("\u2399"), QStringLiteral("Save / Print PDF"), QStringLiteral("printButton"));
    // Named after what it shares: "Share Invoice", "Share Sales Report", ...
    QString noun = documentNoun();
    // Capitalises the first letter and each letter after a space: "stock report" becomes "Stock
    // Report", and the tooltip reads "Share Stock Report".
    for (qsizetype i = 0; i < noun.size(); ++i)
        if (i == 0 || noun.at(i - 1) == QLatin1Char(' '))
            noun[i] = noun.at(i).toUpper();
    auto *share = bar->addAction(QStringLiteral("\u21EA"), QStringLiteral("Share ") + noun, QStringLiteral("shareButton"));
    connect(print, &QPushButton::clicked, this, [this] { ActionRunner::start(this, [this] { return _printOrSavePdf(); }); });
    connect(share, &QPushButton::clicked, this, [this] { ActionRunner::start(this, [this] { return _shareInvoice(); }); });
    column->addWidget(bar);

    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 16, 20, 12);
    headerColumn->setSpacing(4);
    headerColumn->addWidget(Text::label(this->title(), 24, QFont::Bold, AppColors::darkText, header,
                                        QStringLiteral("previewHeading")));
    headerColumn->addWidget(Text::label(QStringLiteral("Preview, save, print, or share your ") + documentNoun()
                                            + QLatin1Char('.'),
                                        14, QFont::Normal, AppColors::mutedText, header, QStringLiteral("previewLine")));
    column->addWidget(header);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    AppStyle::mark(divider, AppStyle::Divider);
    column->addWidget(divider);

    // Every page one under the other at the document's own size; the view offers no actions of
    // its own, the bar's buttons are the only way to print or share.
    m_buffer = new QBuffer(&m_pdfBytes, this);
    // The buffer works on m_pdfBytes itself, not on a copy, so the bytes must not be changed while
    // the page is open. It has to be open for reading before the document loads from it.
    m_buffer->open(QIODevice::ReadOnly);
    m_document = new QPdfDocument(this);
    m_document->load(m_buffer);
    m_view = new QPdfView(this);
    m_view->setObjectName(QStringLiteral("pdfView"));
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    // The zoom factor counts only in Custom mode; the fitting modes work out their own from the
    // size of the view.
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    m_view->setZoomFactor(1.0);
    m_view->setPageSpacing(12);
    m_view->setDocument(m_document);
    column->addWidget(m_view, 1);
    // A buffer is a random-access device, so loading has ended by now and the status is final.
    // Bytes that do not parse, or a document without pages, swap the view for a line of text that
    // takes over its stretch. The bar's buttons stay, since they work on the raw bytes and not on
    // the loaded document.
    if (m_document->status() != QPdfDocument::Status::Ready || m_document->pageCount() == 0) {
        m_view->hide();
        auto *unreadable = Text::label(QStringLiteral("This document cannot be shown. You can still save, print or share it."),
                                       14, QFont::Normal, AppColors::mutedText, this, QStringLiteral("unreadableDocument"));
        unreadable->setAlignment(Qt::AlignCenter);
        unreadable->setWordWrap(true);
        column->addWidget(unreadable, 1);
    }

    // Decided once, while the page is built: without an invoice id or with the status "paid" there
    // is no footer and m_receiveButton stays null.
    if (offersPayment()) {
        auto *footer = new QWidget(this);
        auto *footerRow = new QVBoxLayout(footer);
        footerRow->setContentsMargins(16, 12, 16, 16);
        auto *receive = new PrimaryButton(QStringLiteral("Receive Payment"), footer);
        receive->setObjectName(QStringLiteral("receivePaymentButton"));
        receive->setIconText(QStringLiteral("\u20B9"));
        receive->setOnPressed([this] { ActionRunner::start(this, [this] { return _receivePayment(); }); });
        footerRow->addWidget(receive);
        m_receiveButton = receive;
        column->addWidget(footer);
    }
}

InvoicePreviewScreen::~InvoicePreviewScreen()
{
    // The view renders pages on a thread of its own from the document, which reads the buffer
    // over m_pdfBytes as it goes. Left to QObject, the bytes would go first (members die before
    // the children) and the buffer and document next, while a page may still be rendering: end
    // the view (its render thread is joined), then the document, then the buffer.
    delete m_view;
    delete m_document;
    // A child deleted by hand removes itself from its parent, so the QWidget destructor that
    // follows does not delete these three a second time.
    delete m_buffer;
}

QString InvoicePreviewScreen::title() const
{
    return m_title ? *m_title : QStringLiteral("Invoice Preview");
}

QString InvoicePreviewScreen::documentNoun() const
{
    // Openers title the page after the kind of document they show.
    static const std::pair<QLatin1String, QLatin1String> kinds[] = {
        {QLatin1String("quotation"), QLatin1String("quotation")},
        {QLatin1String("purchase bill"), QLatin1String("purchase bill")},
        {QLatin1String("sales report"), QLatin1String("sales report")},
        {QLatin1String("stock report"), QLatin1String("stock report")},
        {QLatin1String("report"), QLatin1String("report")},
    };
    // The first match wins, so the plain "report" has to stay last: ahead of the others it would
    // also catch "Stock Report". Matching ignores case, and "Purchase Bill 12" gives "purchase
    // bill". A title that names none of the kinds, such as the default "Invoice Preview", falls
    // through to "invoice".
    const QString shown = title().toLower();
    for (const auto &[named, noun] : kinds)
        if (shown.contains(named))
            return noun;
    return QStringLiteral("invoice");
}

bool InvoicePreviewScreen::offersPayment() const
{
    // A missing status counts as not paid, so an id alone is enough to offer the payment.
    return m_invoiceId.has_value() && m_paymentStatus.value_or(QString()) != QLatin1String("paid");
}

QCoro::Task<void> InvoicePreviewScreen::_printOrSavePdf()
{
    // Bytes and name are captured by value, which lets the action run without reading the screen's
    // members. QByteArray shares its data, so the capture does not duplicate the PDF.
    const ActionRunner::Action print = [bytes = m_pdfBytes, name = m_fileName]() -> QCoro::Task<QString> {
        const QString prefix = QStringLiteral("Could not print: ");
        co_await FailureWords::prefixed(prefix, DocumentSharing::printPdf(bytes, name));
        co_return QString();
    };
    co_await m_fileRunner->run(print);
}

QCoro::Task<void> InvoicePreviewScreen::_shareInvoice()
{
    const ActionRunner::Action share = [bytes = m_pdfBytes, name = m_fileName]() -> QCoro::Task<QString> {
        const QString prefix = QStringLiteral("Could not share: ");
        // Awaited for its result as well: the folder it names goes into the message, so
        // "Downloads" would give "Copied to Downloads; its address is on the clipboard".
        const DocumentSharing::Shared shared = co_await FailureWords::prefixed(prefix, DocumentSharing::sharePdf(bytes, name));
        co_return QStringLiteral("Copied to ") + shared.folder + QStringLiteral("; its address is on the clipboard");
    };
    co_await m_fileRunner->run(share);
}

// Hands three steps to the payment runner: `ask` reads the due amount and opens the entry sheet,
// `act` records what was entered, and `paid` closes the page.
QCoro::Task<void> InvoicePreviewScreen::_receivePayment()
{
    // The method is public and can be called without the button, so the id is checked before it is
    // read.
    if (!m_invoiceId)
        co_return;
    const qint64 invoiceId = *m_invoiceId;
    const QString subtitle = QStringLiteral("Enter received amount for invoice ") + m_documentNumber;
    // Captures the runner and plain values instead of `this`, so asking does not reach into the
    // screen. The due amount is read from the stored invoice, as the page itself holds none and it
    // may have changed since the PDF was made.
    auto ask = [runner = m_payRunner, invoiceId, subtitle]() -> QCoro::Task<std::optional<PaymentEntryResult>> {
        // Set only while the screen is open; an invoice deleted meanwhile ends it without a word.
        std::optional<double> due;
        // The second callback writes into `due` by reference; that holds because `due` lives in
        // this coroutine's frame, which stays suspended here until the load is over.
        const std::optional<QString> failure = co_await runner->load(
            [invoiceId] { return InvoiceService::getInvoiceById(invoiceId); },
            [&due](const std::optional<Invoice> &invoice) {
                if (invoice)
                    due = invoice->dueAmount;
            });
        if (failure)
            runner->say(*failure);
        // Covers a failed load, already said above, and an invoice that no longer exists. Both end
        // the asking with no payment.
        if (!due)
            co_return std::nullopt;
        const QString title = QStringLiteral("Receive Payment");
        const QString confirmLabel = QStringLiteral("Save Payment");
        co_return co_await PaymentEntryDialog::open(title, subtitle, *due, confirmLabel);
    };
    auto act = [invoiceId](PaymentEntryResult payment) -> QCoro::Task<QString> {
        co_await InvoiceService::receiveInvoicePayment(invoiceId, payment.amount, payment.mode, payment.note);
        co_return QString();
    };
    const std::function<void()> paid = [this] {
        // Said before the screen leaves with its result.
        m_payRunner->say(QStringLiteral("Payment received successfully"));
        // Emitted before the pop, so listeners hear of the payment while the page is still in
        // place.
        emit paymentRecorded();
        Navigator::pop(this, paidResult);
    };
    co_await m_payRunner->askThenRun(ask, act, paid);
}
