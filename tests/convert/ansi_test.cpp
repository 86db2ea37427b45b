#include "convert/ansi.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiTest, TextToGbkBytes)
{
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"abc", "abc"},
        {QString::fromUtf8("中文"), QByteArray::fromHex("D6D0CEC4")},
        {QString::fromUtf8("a😀b"), "a?b"},                          // not in GBK
        {QString("a") + QChar(0xD800), "a?"},                        // lone surrogate at the end
        {QString(QChar(0xDADA)) + QChar(0x4A4A) + QChar(0xDC00), "???"},
        {QString(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiBytes(c.text), c.bytes) << c.text.toStdString();
}

TEST(AnsiTest, GbkBytesToText)
{
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"abc", "abc"},
        {QByteArray::fromHex("D6D0CEC4"), QString::fromUtf8("中文")},
        {QByteArray("a\0b", 3), "a"},                                 // ends at the first zero byte
        {QByteArray::fromHex("D6D0D6"), QString::fromUtf8("中?")},   // a lead byte cut off
        {QByteArray::fromHex("E4B8AD"), QString::fromUtf8("涓?")},   // UTF-8 of 中 read as GBK
        {QByteArray(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiText(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

} // namespace
