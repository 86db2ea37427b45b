#include "convert/ansi.h"
#include "gui/common/edit_text.h"

#include "support/test_support.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

class ConvertPageTest : public testsupport::WindowTest {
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
    choose("BASE64编码", "");
    ui::setEditText(upper, QString::fromUtf8("한국 ?"));
    press(down);
    EXPECT_EQ(ui::editText(lower), "Pz8gPw==");
    EXPECT_EQ(status->text(), QStringLiteral("有 2 个字符没有 GBK 编码，已按“?”转换"));
    // Nothing to say: the note goes.
    ui::setEditText(upper, QStringLiteral("abc"));
    press(down);
    EXPECT_EQ(status->text(), QString());
}

// A note of this page is its own: another page shows its own text, and the note is back when
// the user returns.
TEST_F(ConvertPageTest, TheNoteStaysWithThisPage)
{
    auto status = control<QLabel>("状态条1_text");
    press(down); // nothing chosen
    const QString note = QStringLiteral("请先在列表中选择一种转换");
    ASSERT_EQ(status->text(), note);
    for (int other : {0, 1, 2, 4}) {
        window->outerTabs()->setCurrentIndex(other);
        EXPECT_NE(status->text(), note) << other;
        window->outerTabs()->setCurrentIndex(3);
        EXPECT_EQ(status->text(), note) << other;
    }
}

// "↑" with text the chosen conversion cannot read leaves both boxes and says why; a
// conversion that is done replaces the other box as one step that undo takes back.
TEST_F(ConvertPageTest, UnreadableTextIsRefusedAndEveryReplacementIsOneUndoStep)
{
    auto status = control<QLabel>("状态条1_text");
    const struct {
        const char* item;
        const char* lowerText;
        const char* why;
    } cases[] = {
        {"BASE64编码", "!!!@@@", "第 1 个字符“!”不是Base64 字符"},
        {"字节集", "GG 4", "第 1 个字符“G”不是十六进制数字"},
        {"QQTEA", "00 1x", "第 5 个字符“x”不是十六进制数字"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        choose(c.item, QString());
        ui::setEditText(upper, QStringLiteral("the user's text"));
        ui::setEditText(lower, QString::fromUtf8(c.lowerText));
        press(up);
        EXPECT_EQ(ui::editText(upper), QStringLiteral("the user's text"));
        EXPECT_EQ(ui::editText(lower), QString::fromUtf8(c.lowerText));
        EXPECT_TRUE(status->text().contains(QString::fromUtf8(c.why))) << status->text().toStdString();
    }
    for (const PageCase& c : kRoundTrips) {
        SCOPED_TRACE(c.item);
        choose(c.item, QString::fromUtf8(c.parameter));
        ui::setEditText(upper, QString::fromUtf8(c.upperText));
        ui::setEditText(lower, QStringLiteral("typed below"));
        press(down);
        ASSERT_EQ(ui::editText(lower), QString::fromUtf8(c.lowerText));
        ui::setEditText(upper, QStringLiteral("typed above"));
        press(up);
        ASSERT_EQ(ui::editText(upper), QString::fromUtf8(c.upperText));
        lower->undo();
        EXPECT_EQ(ui::editText(lower), QStringLiteral("typed below"));
        upper->undo();
        EXPECT_EQ(ui::editText(upper), QStringLiteral("typed above"));
    }
}

// A conversion of a hundred megabytes runs until it is stopped: "停止" or Esc stops it and
// leaves both boxes, and closing the window stops it, so the program can end at once.
TEST_F(ConvertPageTest, ALongConversionIsStoppedByItsButtonEscOrClosingTheWindow)
{
    auto status = control<QLabel>("状态条1_text");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    choose("字节集", "");
    // A hundred megabytes, in lines long enough for the edit box to take them quickly.
    const QString line = QString(10238, QLatin1Char('a')) + QStringLiteral("\r\n");
    ui::setEditText(upper, line.repeated(10 * 1024));
    ui::setEditText(lower, QStringLiteral("below"));
    const std::function<void()> stops[] = {
        [&] { QTest::mouseClick(down, Qt::LeftButton); },
        [&] { QTest::keyClick(window.get(), Qt::Key_Escape); },
    };
    for (const auto& stop : stops) {
        QTest::mouseClick(down, Qt::LeftButton);
        ASSERT_EQ(down->text(), QStringLiteral("停止"));
        EXPECT_FALSE(up->isEnabled());
        stop();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return down->text() == QStringLiteral("↓") && up->isEnabled(); }, 60000));
        EXPECT_EQ(ui::editText(lower), QStringLiteral("below"));
        EXPECT_EQ(status->text(), QStringLiteral("转换已停止，两个编辑框保持原样"));
    }
    QTest::mouseClick(down, Qt::LeftButton);
    ASSERT_EQ(down->text(), QStringLiteral("停止"));
    QElapsedTimer closing;
    closing.start();
    window.reset();
    // A generous bound on the end of the window, which waits for the conversion to stop.
    EXPECT_LT(closing.elapsed(), 5000);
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
    // The click returns at once with the buttons held until the result is in: the one that
    // started the conversion stops it meanwhile.
    EXPECT_EQ(down->text(), QStringLiteral("停止"));
    EXPECT_FALSE(up->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return up->isEnabled(); }, 120000));
    EXPECT_EQ(down->text(), QStringLiteral("↓"));
    EXPECT_EQ(ui::editText(lower), "30E74EE65AE0348341AFBA06354B9F84");
}

} // namespace
