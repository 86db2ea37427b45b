#include "convert/ansi.h"
#include "gui/common/edit_text.h"

#include "support/test_support.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

class ConvertPageTest : public testsupport::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        upper = control<QPlainTextEdit>("EncodeEdit");
        lower = control<QPlainTextEdit>("DecodeEdit");
        combo = control<QComboBox>("EncodeCombox");
        param = control<QLineEdit>("EncodeParamEdit");
        down = control<QPushButton>("EncodeBtn");
        up = control<QPushButton>("DecodeBtn");
        ASSERT_TRUE(upper && lower && combo && param && down && up);
        window->outerTabs()->setCurrentIndex(3);
    }

    // Presses the button as a user would and waits until the page takes input again.
    void press(QPushButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return down->isEnabled() && up->isEnabled(); }, 60000));
    }

    // Picks the conversion by the name the user sees in the list.
    void choose(const char* item, const QString& parameter)
    {
        const int index = combo->findText(QString::fromUtf8(item));
        ASSERT_GE(index, 0) << item;
        combo->setCurrentIndex(index);
        param->setText(parameter);
    }

    QPlainTextEdit* upper = nullptr;
    QPlainTextEdit* lower = nullptr;
    QComboBox* combo = nullptr;
    QLineEdit* param = nullptr;
    QPushButton* down = nullptr;
    QPushButton* up = nullptr;
};

struct PageCase {
    const char* item;
    const char* parameter;
    const char* upperText; // what the user types above
    const char* lowerText; // what "↓" writes below; "↑" on it gives upperText back
};

const PageCase kRoundTrips[] = {
    {"Url编码", "", "a b/中\r\nx", "a%20b%2F%D6%D0%0D%0Ax"},
    {"Url编码", "真", "a b/中", "a%20b/%E4%B8%AD"},
    {"BASE64编码", "", "中abc", "1tBhYmM="},
    {"UTF-8", "", "中文", "涓\uE15F枃"},
    {"字节集", "", "ABCDEFGHIJKLMNOPQ", "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\r\n51 "},
    {"USC2编码", "", "中a", "\\u4E2D\\u0061"},
};

TEST_F(ConvertPageTest, ItemsConvertDownAndBack)
{
    for (const PageCase& c : kRoundTrips) {
        SCOPED_TRACE(c.item);
        choose(c.item, QString::fromUtf8(c.parameter));
        ui::setEditText(upper, QString::fromUtf8(c.upperText));
        press(down);
        EXPECT_EQ(ui::editText(lower), QString::fromUtf8(c.lowerText));
        upper->clear();
        press(up);
        EXPECT_EQ(ui::editText(upper), QString::fromUtf8(c.upperText));
    }
}

TEST_F(ConvertPageTest, DigestsWriteBelowAndLeaveBothBoxesOnTheWayUp)
{
    const struct {
        const char* item;
        const char* parameter;
        const char* digits;
    } cases[] = {
        {"MD5", "", "900150983CD24FB0D6963F7D28E17F72"},
        {"SHA1", "", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"SHA1", "真", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"CRC32", "", "352441C2"},
        {"CRC32", " 真 ", "352441c2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        choose(c.item, QString::fromUtf8(c.parameter));
        ui::setEditText(upper, "abc");
        press(down);
        EXPECT_EQ(ui::editText(lower), QLatin1String(c.digits));
        press(up);
        EXPECT_EQ(ui::editText(upper), "abc");
        EXPECT_EQ(ui::editText(lower), QLatin1String(c.digits));
    }
}

TEST_F(ConvertPageTest, NoSelectionLeavesBothBoxesAndSaysWhy)
{
    auto status = control<QLabel>("状态条1_text");
    ASSERT_EQ(combo->currentIndex(), -1);
    ui::setEditText(upper, "above");
    ui::setEditText(lower, "below");
    for (QPushButton* button : {down, up}) {
        status->clear();
        press(button);
        EXPECT_EQ(status->text(), QStringLiteral("请先在列表中选择一种转换"));
    }
    EXPECT_EQ(ui::editText(upper), "above");
    EXPECT_EQ(ui::editText(lower), "below");
    // A conversion that goes through takes the note back.
    choose("BASE64编码", "");
    press(down);
    EXPECT_EQ(ui::editText(lower), "YWJvdmU=");
    EXPECT_EQ(status->text(), QString());
}

TEST_F(ConvertPageTest, Utf8DownAndUpKeepsEveryByte)
{
    choose("UTF-8", "");
    for (const char* text : {"中", "你好吗", "abc中文 €5"}) {
        SCOPED_TRACE(text);
        ui::setEditText(upper, QString::fromUtf8(text));
        press(down);
        EXPECT_EQ(AnsiBytes(ui::editText(lower)), QByteArray(text));
        upper->clear();
        press(up);
        EXPECT_EQ(ui::editText(upper), QString::fromUtf8(text));
    }
}

TEST_F(ConvertPageTest, CharactersWithoutAGbkFormAreReportedInTheStatusBar)
{
    auto status = control<QLabel>("状态条1_text");
    status->setText(QStringLiteral("HTTP/1.1 200 OK"));
    choose("BASE64编码", "");
    ui::setEditText(upper, QStringLiteral("abc"));
    press(down);
    EXPECT_EQ(status->text(), QStringLiteral("HTTP/1.1 200 OK")); // nothing to say: another page's text stays
    ui::setEditText(upper, QString::fromUtf8("한국 ?"));
    press(down);
    EXPECT_EQ(ui::editText(lower), "Pz8gPw==");
    EXPECT_EQ(status->text(), QStringLiteral("有 2 个字符没有 GBK 编码，已按“?”转换"));
}

TEST_F(ConvertPageTest, QqTeaEncryptsWithTheTypedKeyAndDecryptsToADump)
{
    choose("QQTEA", "00112233445566778899AABBCCDDEEFF");
    ui::setEditText(upper, QStringLiteral("秘密 text"));
    press(down);
    const QString first = ui::editText(lower);
    press(down);
    EXPECT_NE(ui::editText(lower), first);
    press(up);
    EXPECT_EQ(ui::editText(upper), "C3 D8 C3 DC 20 74 65 78 74 ");
    // A short key is padded with zero bytes.
    choose("QQTEA", "0011");
    ui::setEditText(upper, QStringLiteral("秘密 text"));
    press(down);
    choose("QQTEA", "00110000000000000000000000000000");
    press(up);
    EXPECT_EQ(ui::editText(upper), "C3 D8 C3 DC 20 74 65 78 74 ");
    // A wrong key fails the check and empties the upper box.
    choose("QQTEA", "FF");
    press(up);
    EXPECT_EQ(ui::editText(upper), "");
}

TEST_F(ConvertPageTest, LargeInputConvertsOffTheGuiThread)
{
    choose("MD5", "");
    // 10 MB in lines of 75 characters (one 10 MB line would mostly measure the box's layout).
    upper->setPlainText((QString(75, 'x') + '\n').repeated(136000));
    QTest::mouseClick(down, Qt::LeftButton);
    // The click returns at once with the buttons held until the result is in.
    EXPECT_FALSE(down->isEnabled());
    EXPECT_FALSE(up->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return down->isEnabled(); }, 120000));
    EXPECT_EQ(ui::editText(lower), "30E74EE65AE0348341AFBA06354B9F84");
}

} // namespace
