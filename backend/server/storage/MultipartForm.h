#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// A multipart/form-data body (RFC 7578), as browsers and fetch() send file uploads.
class MultipartForm {
public:
    struct Part {
        QByteArray name;
        QByteArray fileName;     // present for file parts
        bool hasFileName = false;
        QByteArray contentType;  // empty when the part gave none
        QByteArray data;
    };

    // Parses `body` for the boundary named in `contentType`; none when the body is not a
    // well-formed form (no boundary, a missing closing delimiter, a part without headers end).
    static std::optional<MultipartForm> parse(const QByteArray &contentType, const QByteArray &body);
    static bool isMultipart(const QByteArray &contentType);

    const QList<Part> &parts() const { return m_parts; }
    // The first part that carries a file name, else the first part that is not a plain field.
    const Part *file() const;
    std::optional<QByteArray> field(const QByteArray &name) const;

private:
    QList<Part> m_parts;
};
