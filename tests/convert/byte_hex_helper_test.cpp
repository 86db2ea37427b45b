/*
 * Pins down what ByteHexHelper gives: bytes as packed uppercase hex or as a braced decimal list
 * and back, hex dumps, little-endian integers read at 1-based positions, bytes found between
 * markers, and small helpers, plus the free hexDigitValue. One helper object in the fixture serves
 * every TEST_F. Several cases record how lenient input parses (stray characters, odd digit counts,
 * out-of-range list values), so any change there shows up.
 */
#include "convert/byte_hex_helper.h"

#include <gtest/gtest.h>

namespace {

QByteArray hexBytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

class ByteHexHelperTest : public ::testing::Test {
protected:
    ByteHexHelper hex;
};

TEST_F(ByteHexHelperTest, BytesToHexBothForms)
{
    EXPECT_EQ(hex.BytesToHex(hexBytes("0AFF")), "0AFF");
    // The list form is decimal values in braces, separated by commas; empty input gives "" in both
    // forms, not "{}".
    EXPECT_EQ(hex.BytesToHex(hexBytes("0AFF"), true), "{10,255}");
    EXPECT_EQ(hex.BytesToHex(QByteArray()), "");
    EXPECT_EQ(hex.BytesToHex(QByteArray(), true), "");
    EXPECT_EQ(hex.BytesToHex(QByteArray(1, '\0'), true), "{0}");
}

TEST_F(ByteHexHelperTest, HexToBytes)
{
    // A space separates digit groups, so "A FF" gives 0A FF. "4G" is 4·16 + (−2) = 62 = 0x3E. List
    // values wrap to a byte, so 256 gives 00 and −1 gives FF. "{x,}" gives two zero bytes: a
    // non-number counts as 0, and a trailing comma still makes an entry.
    struct Case {
        QString text;
        bool list;
        QByteArray bytes;
    } cases[] = {
        {"A FF", false, hexBytes("0AFF")},
        {"0aff", false, hexBytes("0AFF")},
        {"41 42\r\n43 ", false, "ABC"},
        {"", false, ""},
        {"4G", false, QByteArray(1, char(0x3E))}, // a stray character counts as -2
        {"41\n42", false, hexBytes("040E42")}, // a lone LF is no line break: it pairs as a digit
        {"{10,255}", true, hexBytes("0AFF")},
        {"{10, 255,256,-1}", true, hexBytes("0AFF00FF")},
        {"{x,}", true, QByteArray(2, '\0')},
        {"{}", true, ""},
        {"", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex.HexToBytes(c.text, c.list), c.bytes) << c.text.toStdString();

    // Every one of the 256 byte values must round-trip through the packed, list and dump forms.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    EXPECT_EQ(hex.HexToBytes(hex.BytesToHex(all)), all);
    EXPECT_EQ(hex.HexToBytes(hex.BytesToHex(all, true), true), all);
    EXPECT_EQ(hex.HexToBytes(hex.BytesToHexDump(all)), all);
}

// Only the 22 ASCII hex digits have a value. U+EF41, whose low byte alone would read as 'A', and
// the fullwidth and Arabic-Indic digits must all give −1.
TEST(HexDigitValue, OnlyAsciiHexDigitsHaveAValue)
{
    const struct {
        char16_t c;
        int value;
    } cases[] = {
        {u'0', 0},
        {u'9', 9},
        {u'A', 10},
        {u'F', 15},
        {u'a', 10},
        {u'f', 15},
        // The neighbours of each range, letters past F, and digits of other scripts.
        {u'/', -1},
        {u':', -1},
        {u'@', -1},
        {u'G', -1},
        {u'`', -1},
        {u'g', -1},
        {u'z', -1},
        {u'\0', -1},
        {u'\uFF21', -1},
        {u'\uFF10', -1},
        {u'\u0660', -1},
        {u'\uEF41', -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexDigitValue(c.c), c.value) << int(c.c);
}

TEST_F(ByteHexHelperTest, HexDigitsToNumber)
{
    // The second argument is the base. The stray 'G' gives −2, the same value HexToBytes adds for
    // a stray, and no digits give 0.
    EXPECT_EQ(hex.HexDigitsToNumber("ff", 16), 255);
    EXPECT_EQ(hex.HexDigitsToNumber("10", 10), 10);
    EXPECT_EQ(hex.HexDigitsToNumber("G", 16), -2);
    EXPECT_EQ(hex.HexDigitsToNumber("", 16), 0);
    EXPECT_EQ(hex.HexDigitsToNumber("FFFFFFFFF", 16), -1); // wraps like a 32-bit register
}

TEST_F(ByteHexHelperTest, HexDump)
{
    // Each byte is followed by a space.
    EXPECT_EQ(hex.BytesToHexDump("ABC"), "41 42 43 ");
    EXPECT_EQ(hex.BytesToHexDump(QByteArray()), "");
    const QString dump = hex.BytesToHexDump(QByteArray(17, '\x01'));
    // After 16 bytes the space becomes CRLF, so 17 bytes give 15 "01 " pieces, then "01\r\n", then
    // "01 ".
    EXPECT_EQ(dump, QString("01 ").repeated(15) + "01\r\n01 ");
}

TEST_F(ByteHexHelperTest, ReadIntegers)
{
    const QByteArray bytes = hexBytes("0102030405");
    struct Case {
        int position;
        qint32 int32;
        qint16 int16;
    } cases[] = {
        {1, 0x04030201, 0x0201},
        {2, 0x05040302, 0x0302},
        {4, 0x0504, 0x0504},
        {5, 0x05, 0x05},
        {0, 0, 0},
        {6, 0, 0},
        {-3, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex.ReadInt32At(bytes, c.position), c.int32) << c.position;
        EXPECT_EQ(hex.ReadInt16At(bytes, c.position), c.int16) << c.position;
    }
    // Without a position, the read starts at byte 1.
    EXPECT_EQ(hex.ReadInt32At(bytes), 0x04030201);
    EXPECT_EQ(hex.ReadInt32At(hexBytes("FFFFFFFF")), -1);
    // FF 80 read little-endian is 0x80FF = 33023, which as a signed 16-bit value is 33023 − 65536
    // = −32513.
    EXPECT_EQ(hex.ReadInt16At(hexBytes("FF80")), qint16(-32513));
}

TEST_F(ByteHexHelperTest, Markers)
{
    QList<QByteArray> pieces;
    // The third "<a>3" has no end marker, so it is not counted; the pieces exclude the markers
    // themselves.
    EXPECT_EQ(hex.FindAllBetween("<a>1</a><a>22</a><a>3", "<a>", "</a>", &pieces), 2);
    EXPECT_EQ(pieces, (QList<QByteArray> {"1", "22"}));
    EXPECT_EQ(hex.FindAllBetween("abc", "", "", &pieces), 0); // empty markers match nothing
    EXPECT_TRUE(pieces.isEmpty());
    // Passing nullptr skips collecting the pieces but still counts them; "[]" counts even though
    // its piece is empty.
    EXPECT_EQ(hex.FindAllBetween("[][x]", "[", "]", nullptr), 2);

    // The first match is returned; a missing start or end marker gives an empty array.
    EXPECT_EQ(hex.FindBetween("k=v; a=b;", "a=", ";"), QByteArray("b"));
    EXPECT_EQ(hex.FindBetween("k=v", "x=", ";"), QByteArray());
    EXPECT_EQ(hex.FindBetween("k=v", "k=", ";"), QByteArray());
}

TEST_F(ByteHexHelperTest, SmallHelpers)
{
    EXPECT_EQ(hex.ReverseBytes("abc"), QByteArray("cba"));
    // Uses the first four bytes as dotted decimal and ignores any beyond; fewer than four give "".
    EXPECT_EQ(hex.BytesToIp(hexBytes("C0A8010109")), "192.168.1.1");
    EXPECT_EQ(hex.BytesToIp(hexBytes("C0A801")), "");
    EXPECT_EQ(hex.ZeroBytes(3), QByteArray(3, '\0'));
    EXPECT_EQ(hex.ZeroBytes(0), QByteArray());
    EXPECT_EQ(hex.ZeroBytes(-2), QByteArray());
    // BytesLength counts past zero bytes, while BytesToText stops at the first one and reads the
    // bytes before it as GBK, where D6 D0 is 中.
    EXPECT_EQ(hex.BytesLength(QByteArray("a\0b", 3)), 3);
    EXPECT_EQ(hex.BytesToText(QByteArray("\xD6\xD0\0b", 4)), QString::fromUtf8("中"));
}

} // namespace
