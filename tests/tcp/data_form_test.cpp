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
        {DataForm::Text, "中A", true, "\xd6\xd0" "A"},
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

// Switching forms any number of times gives the typed bytes back, including a zero byte and
// bytes GBK cannot decode, which text alone cannot hold.
TEST(DataBox, SwitchingFormsKeepsEveryByte)
{
    DataBox box;
    const QByteArray bytes("\x41\x00\x42\xff\x80\x0d\x0a", 7);
    QString text = dataform::write(bytes, DataForm::Hex);
    box.shown(bytes, text);
    const DataForm path[] = {DataForm::Text, DataForm::Hex, DataForm::List, DataForm::Text,
                             DataForm::List, DataForm::Hex};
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
