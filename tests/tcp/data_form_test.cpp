#include "tcp/data_box.h"
#include "tcp/data_form.h"

#include <gtest/gtest.h>

namespace {

struct ReadCase {
    DataForm form;
    const char* text; // UTF-8
    bool valid;
    QByteArray bytes;
};

TEST(DataForm, SendsReadOnlyWhatIsValidInTheForm)
{
    const ReadCase cases[] = {
        {DataForm::Hex, "41 42 43", true, "ABC"},
        {DataForm::Hex, "414", true, QByteArray::fromHex("0414")},
        {DataForm::Hex, "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\r\n51 ", true, "ABCDEFGHIJKLMNOPQ"},
        {DataForm::Hex, "a\tb\nc", true, QByteArray::fromHex("0abc")},
        {DataForm::Hex, "", true, ""},
        {DataForm::Hex, "4G", false, ""},
        {DataForm::Hex, "0x41", false, ""},
        {DataForm::Hex, "４１", false, ""}, // full-width digits are not hex digits
        {DataForm::List, "{65,66}", true, "AB"},
        {DataForm::List, " { 65 , 66 }\r\n", true, "AB"},
        {DataForm::List, "{0,255,007}", true, QByteArray("\0\xff\x07", 3)},
        {DataForm::List, "{}", true, ""},
        {DataForm::List, "", true, ""},
        {DataForm::List, "65,66", false, ""}, // would once have sent 05 06
        {DataForm::List, "{65,66", false, ""},
        {DataForm::List, "{256}", false, ""},
        {DataForm::List, "{1000}", false, ""},
        {DataForm::List, "{65,,66}", false, ""},
        {DataForm::List, "{65,}", false, ""},
        {DataForm::List, "{-1}", false, ""},
        {DataForm::List, "{6 5}", false, ""},
        {DataForm::List, "{65}x", false, ""},
        {DataForm::Text, "中A", true,
         "\xd6\xd0"
         "A"},
        {DataForm::Escaped, "A\\r\\n\\t\\0\\\\\\x41\\xfF中", true, QByteArray("A\r\n\t\0\\A\xff\xd6\xd0", 10)},
        {DataForm::Escaped,
         "\\x414\\0"
         "1",
         true,
         QByteArray("A4\0"
                    "1",
                    4)}, // exactly two digits; \0 alone
        {DataForm::Escaped, "line\r\nbreak", true, "line\r\nbreak"}, // a typed line break is its bytes
        {DataForm::Escaped, "", true, ""},
        {DataForm::Escaped, "\\q", false, ""},
        {DataForm::Escaped, "\\x4", false, ""},
        {DataForm::Escaped, "\\xG1", false, ""},
        {DataForm::Escaped, "\\X41", false, ""},
        {DataForm::Escaped, "ends\\", false, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        QByteArray bytes = "untouched";
        EXPECT_EQ(dataform::read(QString::fromUtf8(c.text), c.form, &bytes), c.valid);
        EXPECT_EQ(bytes, c.valid ? c.bytes : QByteArray("untouched"));
    }
}

TEST(DataForm, TextThatGbkCannotHoldIsSentAsQuestionMarksAndSaysSo)
{
    bool lossy = false;
    EXPECT_EQ(dataform::textBytes(QString::fromUtf8("a?b"), &lossy), "a?b");
    EXPECT_FALSE(lossy);
    EXPECT_EQ(dataform::textBytes(QString::fromUtf8("a😀"), &lossy), "a?");
    EXPECT_TRUE(lossy);
}

TEST(DataForm, BoxesShowBytesInEachForm)
{
    const QByteArray twenty = "ABCDEFGHIJKLMNOPQRST";
    EXPECT_EQ(dataform::write(twenty, DataForm::Hex),
              "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\r\n51 52 53 54 ");
    EXPECT_EQ(dataform::write("AB", DataForm::List), "{65,66}");
    EXPECT_EQ(dataform::write(QByteArray("A\0B", 3), DataForm::Text), "A");
    EXPECT_EQ(dataform::write("", DataForm::List), "");
}

// Whatever the bytes and the charset, the escaped text written from them reads back to them;
// it is text where the charset reads the bytes as text, and escapes elsewhere.
TEST(DataForm, EscapedTextReadsBackToItsBytes)
{
    const struct {
        const char* charset;
        QByteArray bytes;
        const char* written; // UTF-8; nullptr: only the round trip is checked
    } cases[] = {
        {"GB2312", QByteArray("A\r\n\t\0\\\x1b\x7f\xff\xd6\xd0", 11), "A\\r\\n\\t\\0\\\\\\x1B\\x7F\\xFF中"},
        {"GBK", "\x81\x5c", "\xe4\xb9\x97"}, // a backslash byte inside a character is the character's
        {"GBK", "\x81\r\\", "\\x81\\r\\\\"},
        {"UTF-8", "\xe4\xb8\xad\r\n", "中\\r\\n"},
        {"UTF-8",
         "\xe4"
         "A",
         "\\xE4A"}, // not UTF-8: byte by byte
        {"UTF-8",
         "\xef\xbb\xbf"
         "A",
         "\\xEF\\xBB\\xBFA"}, // what shows nothing is its bytes
        {"GBK", "\xff\x80", "\\xFF€"},
        {"ISO-8859-1", "caf\xe9", "café"},
        {"Shift_JIS", "\x82\xa0\x5c", nullptr},
        {"UTF-16LE", QByteArray("A\0\\\0", 4), nullptr},
        {"no-such-charset", "\xd6\xd0", "中"}, // the system code page
        {"", QByteArray("\0\0", 2), "\\0\\0"},
    };
    for (const auto& c : cases) {
        const QString charset = QString::fromUtf8(c.charset);
        SCOPED_TRACE(c.charset + std::string(" ") + c.bytes.toHex().toStdString());
        const QString written = dataform::write(c.bytes, DataForm::Escaped, charset);
        if (c.written) {
            EXPECT_EQ(written.toStdString(), c.written);
        }
        QByteArray back;
        bool lossy = true;
        EXPECT_TRUE(dataform::read(written, DataForm::Escaped, &back, &lossy, charset));
        EXPECT_EQ(back, c.bytes);
        EXPECT_FALSE(lossy);
    }
    // All 256 bytes, in every order of two.
    QByteArray every;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            every.append(char(a)).append(char(b));
    for (const char* charset : {"GBK", "UTF-8", "Big5"}) {
        QByteArray back;
        EXPECT_TRUE(dataform::readEscaped(dataform::writeEscaped(every, QString::fromUtf8(charset)),
                                          QString::fromUtf8(charset), &back));
        EXPECT_EQ(back, every) << charset;
    }
    // A character the charset cannot hold is sent as "?", and said so.
    QByteArray bytes;
    bool lossy = false;
    EXPECT_TRUE(dataform::readEscaped(QStringLiteral("中\\n"), QStringLiteral("ISO-8859-1"), &bytes, &lossy));
    EXPECT_EQ(bytes, "?\n");
    EXPECT_TRUE(lossy);
}

// Switching forms any number of times gives the typed bytes back, including a zero byte and
// bytes GBK cannot decode, which text alone cannot hold.
TEST(DataBox, SwitchingFormsKeepsEveryByte)
{
    DataBox box;
    const QByteArray bytes("\x41\x00\x42\xff\x80\x0d\x0a", 7);
    QString text = dataform::write(bytes, DataForm::Hex);
    box.shown(bytes, text);
    const DataForm path[] = {DataForm::Text, DataForm::Hex,     DataForm::Escaped, DataForm::List,
                             DataForm::Text, DataForm::Escaped, DataForm::List,    DataForm::Hex};
    DataForm from = DataForm::Hex;
    for (DataForm to : path) {
        // An edit box gives its lines back with CR LF, whatever was put in.
        QString shown = text;
        shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        text = box.convert(shown, from, to);
        from = to;
        EXPECT_EQ(box.bytes(text, to), bytes);
    }
    EXPECT_EQ(text, dataform::write(bytes, DataForm::Hex));
}

TEST(DataBox, TheUsersOwnTextCounts)
{
    DataBox box;
    EXPECT_EQ(box.convert(QStringLiteral("{65,66}"), DataForm::List, DataForm::Text), "AB");
    EXPECT_EQ(box.convert(QStringLiteral("AB"), DataForm::Text, DataForm::Hex), "41 42 ");
    // Typed over: the new text is read, strictly for a send.
    QByteArray bytes;
    EXPECT_TRUE(box.sendBytes(QStringLiteral("43"), DataForm::Hex, &bytes));
    EXPECT_EQ(bytes, "C");
    EXPECT_FALSE(box.sendBytes(QStringLiteral("4G"), DataForm::Hex, &bytes));
    // Escaped text typed over is read in the box's charset; switching away reads it loosely,
    // a backslash that starts no escape being text.
    EXPECT_TRUE(box.sendBytes(QStringLiteral("中\\x00"), DataForm::Escaped, &bytes, nullptr, QStringLiteral("UTF-8")));
    EXPECT_EQ(bytes, QByteArray("\xe4\xb8\xad\0", 4));
    EXPECT_FALSE(box.sendBytes(QStringLiteral("C:\\dir"), DataForm::Escaped, &bytes));
    EXPECT_EQ(box.convert(QStringLiteral("C:\\dir\\n"), DataForm::Escaped, DataForm::Hex), "43 3A 5C 64 69 72 0A ");
    // Unchanged, the kept bytes are sent, even where text cannot show them.
    box.shown(QByteArray("A\0B", 3), QStringLiteral("A"));
    EXPECT_TRUE(box.sendBytes(QStringLiteral("A"), DataForm::Text, &bytes));
    EXPECT_EQ(bytes, QByteArray("A\0B", 3));
    // Received pieces add up.
    box.clear();
    box.appended("AB", QStringLiteral("41 42 "));
    box.appended("C", QStringLiteral("43 "));
    EXPECT_EQ(box.convert(QStringLiteral("41 42 43 "), DataForm::Hex, DataForm::List), "{65,66,67}");
}

} // namespace
