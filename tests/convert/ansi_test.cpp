#include "convert/ansi.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QString raw(quint8 byte)
{
    return QString(QChar(char16_t(kAnsiRawByteFirst + (byte - 0x80))));
}

TEST(AnsiTest, TextToGbkBytes)
{
    struct Case {
        QString text;
        QByteArray bytes;
        qsizetype unmapped;
    } cases[] = {
        {"abc", "abc", 0},
        {QString::fromUtf8("中文"), QByteArray::fromHex("D6D0CEC4"), 0},
        {QString::fromUtf8("a😀b"), "a?b", 1}, // not in GBK; a pair counts once
        {QString::fromUtf8("한?"), "??", 1}, // the typed "?" is no loss
        {QString("a") + QChar(0xD800), "a?", 1}, // lone surrogate at the end
        {QString(QChar(0xDADA)) + QChar(0x4A4A) + QChar(0xDC00), "???", 3},
        {QString::fromUtf8("€") + QChar(0xE000) + QChar(0xE766), QByteArray::fromHex("80AAA1A2AB"), 0},
        {QString::fromUtf8("涓") + raw(0xAD), QByteArray::fromHex("E4B8AD"), 0}, // the raw-byte form
        {QString(QChar(kAnsiRawByteFirst)) + QChar(kAnsiRawByteLast), QByteArray::fromHex("80FF"), 0},
        {QString(), "", 0},
    };
    for (const Case& c : cases) {
        qsizetype unmapped = -1;
        EXPECT_EQ(AnsiBytes(c.text, &unmapped), c.bytes) << c.text.toStdString();
        EXPECT_EQ(unmapped, c.unmapped) << c.text.toStdString();
        EXPECT_EQ(AnsiUnmappedCount(c.text), c.unmapped) << c.text.toStdString();
    }
}

TEST(AnsiTest, GbkBytesToText)
{
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"abc", "abc"},
        {QByteArray::fromHex("D6D0CEC4"), QString::fromUtf8("中文")},
        {QByteArray("a\0b", 3), "a"}, // ends at the first zero byte
        {QByteArray::fromHex("D6D0D6"), QString::fromUtf8("中") + raw(0xD6)}, // a lead byte cut off
        {QByteArray::fromHex("E4B8AD"), QString::fromUtf8("涓") + raw(0xAD)}, // UTF-8 of 中 read as GBK
        {QByteArray::fromHex("8130D6D0"), raw(0x81) + QString::fromUtf8("0中")}, // no valid second byte
        {QByteArray::fromHex("81FF"), raw(0x81) + QChar(0xF8F5)},
        {QByteArray::fromHex("80AAA1"), QString::fromUtf8("€") + QChar(0xE000)}, // GBK's user-defined area
        {QByteArray(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiText(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

// Whatever the bytes, read as text and written back they are the same bytes, also through
// UTF-8 (a terminal or a file in between).
TEST(AnsiTest, EveryByteComesBack)
{
    QByteArray every;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int second = 1; second <= 0xFF; ++second) {
            every += char(lead);
            every += char(second);
        }
    }
    std::mt19937 random(12);
    QByteArray noise(1 << 16, '\0');
    for (char& b : noise)
        b = char(1 + random() % 255);
    for (const QByteArray& bytes : {every, noise, every.mid(1), QByteArray::fromHex("E4BDA0E5A5BDE59097")}) {
        const QString text = AnsiText(bytes);
        EXPECT_EQ(AnsiBytes(text), bytes);
        EXPECT_EQ(AnsiUnmappedCount(text), 0);
        EXPECT_EQ(AnsiBytes(QString::fromUtf8(text.toUtf8())), bytes);
    }
}

} // namespace
