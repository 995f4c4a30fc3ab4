/*
 * Turns an upload request into checked bytes, content type, cache control and optional user
 * metadata. The values come from a multipart form or from the plain body and its headers, then go
 * through the same checks, so the caller need not know which it was. Size is checked on the
 * declared length before parsing and on the actual bytes after it. Input that fails throws a
 * StorageError, except a bad cache control, which falls back to a default.
 */
#include "UploadPayload.h"

#include "MultipartForm.h"
#include "StorageError.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const QString kDefaultCacheControl = QStringLiteral("no-cache");
const QString kDefaultContentType = QStringLiteral("application/octet-stream");

// No metadata gives nullopt, which keeps it apart from an empty object {}; valid JSON that is not
// an object, such as [1], is refused.
std::optional<QJsonObject> metadataFrom(const QByteArray &json)
{
    if (json.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw StorageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("metadata must be a JSON object"));
    return document.object();
}

} // namespace

// A bare number of seconds becomes a directive: "3600" turns into "max-age=3600". Directives such
// as "public, max-age=60" pass trimmed, and a value with characters outside the pattern gives
// no-cache.
QString UploadPayload::normalisedCacheControl(const QString &value)
{
    static const QRegularExpression seconds(QStringLiteral("^\\d{1,10}$"));
    static const QRegularExpression directives(QStringLiteral("^[A-Za-z0-9=, -]{1,128}$"));
    const QString trimmed = value.trimmed();
    if (seconds.match(trimmed).hasMatch())
        return QStringLiteral("max-age=") + trimmed;
    if (directives.match(trimmed).hasMatch())
        return trimmed;
    return kDefaultCacheControl;
}

// "text/plain; charset=utf-8" passes, "text" alone does not.
bool UploadPayload::isValidContentType(const QString &value)
{
    // type/subtype with optional parameters, printable ASCII only: it is echoed as a header.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+(\\s*;[\\x20-\\x7e]*)?$"));
    return value.size() <= 255 && pattern.match(value).hasMatch();
}

UploadPayload UploadPayload::fromRequest(const HttpRequest &request, qint64 maxBytes)
{
    // Refuse early on the declared length; the bytes themselves are checked again below.
    bool lengthKnown = false;
    // A missing or unreadable length leaves lengthKnown false and skips the early refusal.
    const qint64 declared = request.header("content-length").toLongLong(&lengthKnown);
    const QByteArray contentType = request.header("content-type");
    const bool multipart = MultipartForm::isMultipart(contentType);
    // A form adds its delimiters and field parts around the file; allow for them.
    const qint64 formAllowance = multipart ? 64 * 1024 : 0;
    // With maxBytes at 1000000, a form may declare up to 1065536 bytes, a plain body just 1000000.
    if (lengthKnown && declared > maxBytes + formAllowance)
        throw StorageError::tooLarge();

    UploadPayload payload;
    if (multipart) {
        const std::optional<MultipartForm> form = MultipartForm::parse(contentType, request.body);
        const MultipartForm::Part *file = form ? form->file() : nullptr;
        if (!file)
            throw StorageError(400, QStringLiteral("InvalidRequest"),
                               QStringLiteral("The multipart form carries no file"));
        // file points into form, so its data is taken over before form goes out of scope.
        payload.bytes = file->data;
        payload.contentType = QString::fromLatin1(file->contentType);
        payload.cacheControl = QString::fromUtf8(form->field("cacheControl").value_or(QByteArray()));
        payload.userMetadata = metadataFrom(form->field("metadata").value_or(QByteArray()));
    } else {
        payload.bytes = request.body;
        payload.contentType = QString::fromLatin1(contentType);
        payload.cacheControl = QString::fromLatin1(request.header("cache-control"));
        const QByteArray metadata = request.header("x-metadata");
        if (!metadata.isEmpty())
            payload.userMetadata = metadataFrom(QByteArray::fromBase64(metadata));
    }
    // The form allowance does not count here: the file itself must fit maxBytes.
    if (payload.bytes.size() > maxBytes)
        throw StorageError::tooLarge();

    payload.contentType = payload.contentType.trimmed();
    if (payload.contentType.isEmpty())
        payload.contentType = kDefaultContentType;
    if (!isValidContentType(payload.contentType))
        throw StorageError(415, QStringLiteral("invalid_mime_type"),
                           QStringLiteral("mime type %1 is not supported").arg(payload.contentType.left(80)));
    payload.cacheControl = payload.cacheControl.isEmpty() ? kDefaultCacheControl
                                                          : normalisedCacheControl(payload.cacheControl);
    return payload;
}
