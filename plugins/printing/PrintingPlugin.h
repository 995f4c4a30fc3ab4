#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class PluginRegistrar;
class QPrinter;
class QWidget;
struct MethodCall;
class MethodResult;

// Printing and sharing finished PDF documents over the channel "zentu/printing".
// - "printPdf" with a map of "name" (the document's name) and "bytes" (the PDF): shows the
//   platform's print dialog and prints the document, or writes it unchanged when the dialog's
//   "print to file" is chosen. Answers true when printed, false when the dialog was cancelled;
//   "invalid-argument" or "print-failed" errors.
// - "sharePdf" with the same map: hands the document to the sharing plugin's share folder,
//   answering as its "shareFiles" does.
class PrintingPlugin {
public:
    static constexpr const char *kRegistrationName = "PrintingPlugin";
    static constexpr const char *kChannel = "zentu/printing";

    // Shows the print dialog for `printer`; false when cancelled.
    using Dialog = std::function<bool(QWidget *parent, QPrinter &printer)>;

    static void registerWithRegistrar(PluginRegistrar *registrar);
    static void handle(QWidget *parent, const MethodCall &call, const MethodResult &result);
    // Replaces the print dialog (tests); an empty function restores it.
    static void setDialogForTesting(Dialog dialog);

    // Prints `pdf` on a configured printer: written unchanged to a PDF file target, otherwise
    // every chosen page rendered at the printer's resolution. An empty text on success, else why.
    static QString printDocument(QPrinter &printer, const QByteArray &pdf);
    // The rendering path on its own (what a real printer gets).
    static QString renderToPrinter(QPrinter &printer, const QByteArray &pdf);
};
