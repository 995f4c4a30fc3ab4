/*
 * Turns a caught failure into text by rethrowing it and letting the handler for its type choose
 * the words; forDisplay() then trims the result for message bars.
 */
#include "ErrorText.h"

#include "BackendError.h"
#include "utils/AppException.h"
#include "utils/ServerWords.h"

QString ErrorText::of(std::exception_ptr failure)
{
    // Handlers are tried from top to bottom, so std::exception must stay below the specific types:
    // above them it would catch those that derive from it.
    try {
        std::rethrow_exception(failure);
    } catch (const AppException &e) {
        return e.toString();
    } catch (const BackendError &e) {
        return ServerWords::forUser(e.message());
    } catch (const ReplyTypeError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString ErrorText::forDisplay(std::exception_ptr failure)
{
    QString text = of(failure);
    static const QString prefix = QStringLiteral("Exception: ");
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0)
        text.remove(at, prefix.size());
    return text;
}
