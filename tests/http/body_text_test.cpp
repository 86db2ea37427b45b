#include "http/body_text.h"

#include "convert/ansi.h"
#include "convert/text_codec.h"
#include "http/send_workflow.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString allRows(const BodyText& text, const QString& between)
{
    QStringList rows;
    for (qsizetype i = 0; i < text.rowCount(); ++i)
        rows << text.rows(i, 1);
    return rows.join(between);
}

// Row by row, a body reads as its whole text does: every reading, every kind of line
// break, byte-order marks, bytes that do not decode, a zero byte.
TEST(BodyText, RowsReadAsTheWholeText)
{
    const TextCodec codec;
    const QByteArray utf8 = QStringLiteral("第一行\r\n第二行\r第三行\n\n").toUtf8();
    const struct {
        QByteArray bytes;
        const char* charset;
        bool autoEncode;
        int rows;
    } cases[] = {
        {utf8, "utf-8", true, 5},
        {utf8, "", true, 5},
        {"\xEF\xBB\xBF"
         "a\n\xEF\xBB\xBF"
         "b",
         "utf-8", true, 2}, // only the first mark is dropped
        {"ok\n\xE4\xB8\n\xFF\xC3(\r\n\xE4\xB8\xAD", "utf-8", true, 4},
        {"a\nb\0c\nd", "utf-8", true, 2},
        {AnsiBytes(QStringLiteral("中文\r\n页面\n")) + "\x81\n\xFE", "gbk", true, 4},
        {AnsiBytes(QStringLiteral("中文\r\n页面")), "", false, 2},
        {QByteArray("\xA4\xA4\r\n\xA4\xE5", 6), "big5", true, 2},
        {"", "", true, 1},
        {"\r\n", "", true, 2},
    };
    for (const auto& c : cases) {
        BodyText text(codec, c.bytes, QString::fromLatin1(c.charset), c.autoEncode);
        text.indexRows();
        QString whole = text.text();
        whole.replace(QRegularExpression(QStringLiteral("\r\n|\r")), QStringLiteral("\n"));
        EXPECT_EQ(text.rowCount(), c.rows) << c.bytes.toHex().toStdString();
        EXPECT_FALSE(text.hasCutLines());
        EXPECT_EQ(allRows(text, QStringLiteral("\n")), whole) << c.bytes.toHex().toStdString();
        EXPECT_EQ(text.rows(0, text.rowCount()), whole);
        EXPECT_EQ(decodeBody(codec, c.bytes, QString::fromLatin1(c.charset), c.autoEncode), text.text());
    }
}

TEST(BodyText, RowsFromAnyPlace)
{
    const TextCodec codec;
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += "line " + QByteArray::number(i) + "\r\n";
    BodyText text(codec, bytes, QStringLiteral("utf-8"), true);
    text.indexRows();
    EXPECT_EQ(text.rowCount(), 1001);
    EXPECT_EQ(text.rows(777, 3), QStringLiteral("line 777\nline 778\nline 779"));
    EXPECT_EQ(text.rows(999, 5), QStringLiteral("line 999\n"));
    EXPECT_EQ(text.rows(1001, 1), QString());
}

// A line longer than a row is cut between two characters, never inside one, in every
// reading.
TEST(BodyText, LongLinesAreCutBetweenCharacters)
{
    const TextCodec codec;
    const QString line = QStringLiteral("x") + QString(QStringLiteral("中文𝄞")).repeated(int(BodyText::kMaxRowLength));
    const struct {
        QByteArray bytes;
        const char* charset;
    } cases[] = {
        {line.toUtf8(), "utf-8"},
        {AnsiBytes(line), "gbk"},
        {line.toUtf8(), "iso-8859-1"}, // decoded whole: rows count characters
        {QByteArray("\x81") + AnsiBytes(line), "gbk"}, // a lead byte that pairs with "x"
    };
    for (const auto& c : cases) {
        BodyText text(codec, c.bytes, QString::fromLatin1(c.charset), true);
        text.indexRows();
        EXPECT_TRUE(text.hasCutLines()) << c.charset;
        EXPECT_GT(text.rowCount(), 2);
        EXPECT_EQ(allRows(text, QString()), text.text()) << c.charset;
        for (qsizetype i = 0; i < text.rowCount(); ++i) {
            const QString row = text.rows(i, 1);
            ASSERT_FALSE(row.isEmpty());
            ASSERT_FALSE(row.contains(QChar::ReplacementCharacter)) << c.charset << " row " << i;
            ASSERT_FALSE(row.front().isLowSurrogate());
            ASSERT_FALSE(row.back().isHighSurrogate());
        }
    }
}

// The body is searched as bytes for its declaration, and read as the text in the system
// code page would be: "charset=" counts only where its "c" begins a character.
TEST(BodyText, DeclarationInTheBodyIsFoundWhereTheTextHasIt)
{
    const struct {
        QByteArray body;
        const char* charset;
    } cases[] = {
        {"\x81"
         "charset=utf-8\"",
         ""}, // "c" is the second byte of a character
        {"\x81"
         "charset=utf-8\" charset=big5\"",
         "big5"}, // the next one counts
        {"\x81\x81"
         "charset=utf-8\"",
         "utf-8"}, // a whole character before it
        {"a\x81"
         "charset=gbk'",
         ""},
        {"x\0charset=utf-8\"", ""}, // after a zero byte
        {"charset=\xD6\xD0\"", "\xE4\xB8\xAD"}, // the name read as GBK
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectCharset(QStringLiteral(" text/html"), c.body, QString()), QString::fromUtf8(c.charset))
            << c.body.toHex().toStdString();
}

} // namespace
