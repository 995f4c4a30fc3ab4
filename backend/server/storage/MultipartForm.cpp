/*
 * Splits a multipart/form-data body into parts and looks them up. Parsing takes the boundary from
 * the content type, then walks the body from delimiter to delimiter, reading the headers and data
 * of each part. It answers a form only when the closing delimiter is reached; a cut-off body
 * yields nothing. The lookups then tell file parts from plain fields, mainly by whether a file
 * name was given.
 */
#include "MultipartForm.h"

namespace {

// The value of `key` among "; key=value" parameters; quotes removed, \" and \\ unescaped.
std::optional<QByteArray> parameter(const QByteArray &header, const QByteArray &key)
{
    qsizetype i = header.indexOf(';');
    while (i >= 0 && i < header.size()) {
        ++i;
        while (i < header.size() && (header[i] == ' ' || header[i] == '\t'))
            ++i;
        const qsizetype eq = header.indexOf('=', i);
        if (eq < 0)
            return std::nullopt;
        const QByteArray name = header.mid(i, eq - i).trimmed().toLower();
        qsizetype j = eq + 1;
        QByteArray value;
        if (j < header.size() && header[j] == '"') {
            ++j;
            while (j < header.size() && header[j] != '"') {
                // The character after a backslash is taken as it is, so an escaped quote does not
                // end the value.
                if (header[j] == '\\' && j + 1 < header.size())
                    ++j;
                value.append(header[j]);
                ++j;
            }
            ++j; // closing quote
        } else {
            const qsizetype end = header.indexOf(';', j);
            value = header.mid(j, end < 0 ? -1 : end - j).trimmed();
            j = end < 0 ? header.size() : end;
        }
        if (name == key)
            return value;
        // The search resumes after the value, so a semicolon inside quotes does not split it:
        // filename="a;b.txt" gives a;b.txt.
        i = header.indexOf(';', j);
    }
    return std::nullopt;
}

} // namespace

bool MultipartForm::isMultipart(const QByteArray &contentType)
{
    return contentType.trimmed().toLower().startsWith("multipart/form-data");
}

std::optional<MultipartForm> MultipartForm::parse(const QByteArray &contentType, const QByteArray &body)
{
    if (!isMultipart(contentType))
        return std::nullopt;
    const std::optional<QByteArray> boundary = parameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty() || boundary->size() > 200)
        return std::nullopt;

    const QByteArray delimiter = "--" + *boundary;
    // The line break before a delimiter belongs to the delimiter, so it is not part of the data.
    const QByteArray nextDelimiter = "\r\n" + delimiter;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    pos += delimiter.size();

    MultipartForm form;
    for (;;) {
        // At the start of each turn pos stands just past a delimiter; the two bytes there decide
        // between the end and another part.
        if (body.mid(pos, 2) == "--")
            return form; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0)
            return std::nullopt;
        Part part;
        for (const QByteArray &line : body.mid(pos, headersEnd - pos).split('\n')) {
            const QByteArray header = line.trimmed();
            const qsizetype colon = header.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = header.left(colon).trimmed().toLower();
            const QByteArray value = header.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = parameter(value, "name").value_or(QByteArray());
                if (const auto fileName = parameter(value, "filename")) {
                    part.fileName = *fileName;
                    // Kept apart from the text, so that filename="" still marks a file part.
                    part.hasFileName = true;
                }
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headersEnd + 4;
        // A delimiter ends the part only when "--" or a line end follows it.
        qsizetype dataEnd = body.indexOf(nextDelimiter, dataStart);
        // With boundary b, a data line starting with --bc does not end the part: what follows --b
        // is neither "--" nor a line end, so the search goes on.
        while (dataEnd >= 0) {
            const QByteArray after = body.mid(dataEnd + nextDelimiter.size(), 2);
            if (after == "--" || after == "\r\n")
                break;
            dataEnd = body.indexOf(nextDelimiter, dataEnd + 1);
        }
        if (dataEnd < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, dataEnd - dataStart);
        form.m_parts.append(std::move(part));
        pos = dataEnd + nextDelimiter.size();
    }
}

const MultipartForm::Part *MultipartForm::file() const
{
    // A part with a file name wins; failing that, the first with a content type counts. The
    // pointer refers into m_parts, so it is valid only while the form lives unchanged.
    for (const Part &part : m_parts)
        if (part.hasFileName)
            return &part;
    for (const Part &part : m_parts)
        if (!part.contentType.isEmpty())
            return &part;
    return nullptr;
}

std::optional<QByteArray> MultipartForm::field(const QByteArray &name) const
{
    // With repeated names the first part wins, and parts with a file name are passed over.
    for (const Part &part : m_parts)
        if (!part.hasFileName && part.name == name)
            return part.data;
    return std::nullopt;
}
