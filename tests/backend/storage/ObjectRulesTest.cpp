// The pieces of the storage interface that need no server: name rules, form parsing,
// upload headers and the placement of object files.
#include "storage/MultipartForm.h"
#include "storage/ObjectFiles.h"
#include "storage/ObjectName.h"
#include "storage/UploadPayload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The accepted cases matter as much as the refused ones: dots inside a file name, spaces, brackets
// and UTF-8 letters must pass, while ".." is refused even inside a longer name such as "a..png".
TEST(StorageObjectName, RefusesPathTricksAndAcceptsTheAppsNames)
{
    // ok says whether the name should be accepted, which is the case when ObjectName::problem
    // returns empty text.
    struct Case {
        QString name;
        bool ok;
    };
    // 3 + 1100 = 1103 bytes, well over the 1024 allowed, with nothing else wrong in it, so length
    // is the sole reason for a refusal.
    const QString longName = "b1/" + QString(1100, u'a');
    const Case cases[] = {
        {"0b6e3f0a-6a52-4c8e-9d43-0c8a7e1f2b3c/items/42_1734180000000.png", true},
        {"0b6e3f0a-6a52-4c8e-9d43-0c8a7e1f2b3c/signature/signature_1734180000000.png", true},
        {"u1/hero/hero_1734180000000.jpeg", true},
        {QString::fromUtf8("u1/b\xc3\xa4" "ckerei logo (1).png"), true},
        {"u1/a.b.c", true},
        {"", false},
        {"/u1/x.png", false},
        {"u1/../u2/x.png", false},
        {"..", false},
        {"u1/..", false},
        {"u1/a..png", false},
        {"u1\\x.png", false},
        {"u1/x\\..\\y", false},
        {QString("u1/a") + QChar(0) + "b", false},
        {"u1/a\nb", false},
        {"u1/a\rb", false},
        {"u1/a\tb", false},
        {QString("u1/a") + QChar(0x7f), false},
        {QString("u1/a") + QChar(0x85), false},
        {QString("u1/a") + QChar(QChar::ReplacementCharacter), false},
        {"u1//x.png", false},
        {"u1/x.png/", false},
        {"u1/./x.png", false},
        {longName, false},
    };
    // Comparing "no problem" with ok tests both directions in one line: a good name refused and a
    // bad name accepted both fail, and the name is printed.
    for (const Case &c : cases)
        EXPECT_EQ(ObjectName::problem(c.name).isEmpty(), c.ok) << c.name.toStdString();
    // The exact edge: the three bytes of "u1/" plus 1021 letters make 1024.
    EXPECT_TRUE(ObjectName::problem("u1/" + QString(1021, u'a')).isEmpty()) << "1024 bytes are allowed";
    // One letter more makes 1025 bytes, the first length that must fail.
    EXPECT_FALSE(ObjectName::problem("u1/" + QString(1022, u'a')).isEmpty());
    // The bound is in bytes: 2-byte characters count twice.
    EXPECT_FALSE(ObjectName::problem("u1/" + QString(600, QChar(0xe4))).isEmpty());
}

TEST(StorageObjectName, BucketIdsAreSimpleWords)
{
    EXPECT_TRUE(ObjectName::isValidBucket("user-assets"));
    // Bucket ids are stricter than object names: capitals, spaces, dots, either kind of slash and
    // a leading hyphen are refused, though a hyphen inside, as in "user-assets", is fine.
    for (const char *bad : {"", "..", ".", "a/b", "User-Assets", "-x", "a b", "a\\b", "a.b"})
        EXPECT_FALSE(ObjectName::isValidBucket(bad)) << bad;
}

TEST(StorageMultipartForm, ReadsTheFileAndFieldsByteForByte)
{
    // File bytes that look like delimiters and header ends must survive untouched.
    const QByteArray file = QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) + "\r\n--XyZ-not\r\n\r\n" + QByteArray(300, '\xff');
    // The first part is a plain field, the second a file with an empty field name and escaped
    // quotes in its file name. The line break just before each delimiter belongs to the delimiter,
    // so it must not turn up at the end of "3600" or of the file.
    const QByteArray body = "--XyZ\r\n"
                            "Content-Disposition: form-data; name=\"cacheControl\"\r\n\r\n"
                            "3600\r\n"
                            "--XyZ\r\n"
                            "Content-Disposition: form-data; name=\"\"; filename=\"a \\\"b\\\".png\"\r\n"
                            "Content-Type: image/png\r\n\r\n"
                            + file + "\r\n--XyZ--\r\n";
    // The content type gives the boundary without the two leading hyphens that the body puts
    // before it.
    const auto form = MultipartForm::parse("multipart/form-data; boundary=XyZ", body);
    ASSERT_TRUE(form.has_value());
    ASSERT_EQ(form->parts().size(), 2);
    EXPECT_EQ(form->field("cacheControl").value_or(""), "3600");
    // A part is found as the file although its name is empty. The pointer must be checked with
    // ASSERT, since the lines below read through it.
    const MultipartForm::Part *part = form->file();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->fileName, "a \"b\".png");
    EXPECT_EQ(part->contentType, "image/png");
    // The file contains "--XyZ-not" after a line break, which starts like the delimiter "--XyZ"
    // but goes on differently. A parser that matched the start alone would cut the data there, and
    // one that stopped at a zero byte would lose even more.
    EXPECT_EQ(part->data, file);

    // The same body must parse the same way when the boundary stands in quotes, which are not part
    // of it.
    const auto quoted = MultipartForm::parse("multipart/form-data; boundary=\"XyZ\"", body);
    ASSERT_TRUE(quoted.has_value());
    EXPECT_EQ(quoted->file()->data, file);
}

TEST(StorageMultipartForm, MalformedFormsAreRefused)
{
    // A part that is complete except for its closing delimiter. The last check adds "\r\n--B--"
    // and expects success, so the refusals that use this part come from the one thing each leaves
    // out or lacks.
    const QByteArray part = "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x\"\r\n\r\nabc";
    EXPECT_FALSE(MultipartForm::parse("multipart/form-data; boundary=B", part).has_value()) << "no closing delimiter";
    EXPECT_FALSE(MultipartForm::parse("multipart/form-data", part + "\r\n--B--").has_value()) << "no boundary";
    EXPECT_FALSE(MultipartForm::parse("multipart/form-data; boundary=B", "--B\r\nno header end").has_value());
    EXPECT_FALSE(MultipartForm::parse("application/json", "{}").has_value());
    EXPECT_TRUE(MultipartForm::parse("multipart/form-data; boundary=B", part + "\r\n--B--").has_value());
}

TEST(StorageUploadPayload, CacheLifetimeAndContentTypeAreSafeHeaderValues)
{
    // Each pair is what the client gives and what is stored. A bare number becomes "max-age=" plus
    // that number, known directives pass unchanged, and anything else falls back to "no-cache"
    // instead of failing the upload. The value with a line break must not keep even its valid
    // start, "3600".
    const std::pair<QString, QString> cacheCases[] = {
        {"3600", "max-age=3600"},
        {"max-age=3600", "max-age=3600"},
        {"no-cache", "no-cache"},
        {"public, max-age=60", "public, max-age=60"},
        {"3600\r\nSet-Cookie: a=b", "no-cache"},
        {"<script>", "no-cache"},
    };
    for (const auto &[given, stored] : cacheCases)
        EXPECT_EQ(UploadPayload::normalisedCacheControl(given), stored) << given.toStdString();

    for (const char *good : {"image/png", "text/plain;charset=UTF-8", "application/vnd.ms-excel", "image/svg+xml"})
        EXPECT_TRUE(UploadPayload::isValidContentType(good)) << good;
    // Unlike the cache lifetime, a bad content type has no fallback here; it is reported as
    // invalid. Both halves around the slash must be present, and spaces inside a half, line breaks
    // and control characters are refused.
    for (const char *bad : {"png", "image/png\r\nX-Evil: 1", "image/", "/png", "image/p ng", "image/png\x01"})
        EXPECT_FALSE(UploadPayload::isValidContentType(bad)) << bad;
}

TEST(StorageObjectFiles, PathsStayInsideTheBucketFolder)
{
    // The second folder stands for a place beyond the storage root, used below as the target of a
    // link.
    QTemporaryDir root;
    QTemporaryDir outside;
    ASSERT_TRUE(root.isValid() && outside.isValid());
    const ObjectFiles files(root.path());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);

    const QString path = files.pathFor("user-assets", id, true);
    ASSERT_FALSE(path.isEmpty());
    // The root is compared in canonical form because the system's temporary folder may itself be
    // reached through a link, and a plain comparison would then fail for no good reason.
    EXPECT_TRUE(path.startsWith(QFileInfo(root.path()).canonicalFilePath() + "/user-assets/"));
    QString error;
    ASSERT_TRUE(files.write(path, "first", &error)) << error.toStdString();
    // Writing to a path that already holds a file must succeed and replace its content, which the
    // read below confirms.
    ASSERT_TRUE(files.write(path, "second", &error)) << error.toStdString();
    EXPECT_EQ(files.read(path).value_or(""), "second");

    // An empty path is how pathFor refuses. Both the bucket and the id are checked, and an empty
    // id is refused as well.
    EXPECT_TRUE(files.pathFor("../outside", id, true).isEmpty());
    EXPECT_TRUE(files.pathFor("user-assets", "../../etc/passwd", true).isEmpty());
    EXPECT_TRUE(files.pathFor("user-assets", "", true).isEmpty());

    // A folder inside the bucket that links elsewhere is not followed.
    QString other;
    do
        other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    while (other.left(2) == id.left(2));
    // The link gets the first two characters of the new id as its name, in the place where that
    // id's folder would go. The loop above picks an id that differs there from the first one,
    // because otherwise the name could already be taken by a real folder and the link could not be
    // made.
    ASSERT_TRUE(QFile::link(outside.path(), root.path() + "/user-assets/" + other.left(2)));
    EXPECT_TRUE(files.pathFor("user-assets", other, true).isEmpty());
    // Refusing is not enough: nothing may have been created behind the link on the way to the
    // refusal.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

} // namespace
