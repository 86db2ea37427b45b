// The cipher items on the "常用转换" page: the parameter panel, each item's kept settings, the
// status line's summary, and a failure that leaves both boxes as they were.
#include "support/test_support.h"
#include "support/window_test.h"

#include "gui/convert/cipher_panel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

QByteArray openssl(const QStringList& args, const QByteArray& input = {})
{
    // A non-zero exit fails the test with the arguments and stderr, but stdout is still returned.
    const auto r = testsupport::runProgram(QStringLiteral("openssl"), args, input);
    EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err.constData();
    return r.out;
}

class CipherPanelPageTest : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The controls below are on the fourth outer tab.
        window->outerTabs()->setCurrentIndex(3);
        upper = control<QPlainTextEdit>("EncodeEdit");
        lower = control<QPlainTextEdit>("DecodeEdit");
        combo = control<QComboBox>("EncodeCombox");
        down = control<QPushButton>("EncodeBtn");
        up = control<QPushButton>("DecodeBtn");
        status = control<QLabel>("状态条1_text");
        panel = control<QWidget>("CipherParamPanel");
        key = control<QLineEdit>("CipherKeyEdit");
        iv = control<QLineEdit>("CipherIvEdit");
        ASSERT_TRUE(upper && lower && combo && down && up && status && panel && key && iv);
    }

    void choose(const char* item)
    {
        // findText matches the whole text of an item; a missing item fails the test here.
        const int index = combo->findText(QString::fromUtf8(item));
        ASSERT_GE(index, 0) << item;
        combo->setCurrentIndex(index);
    }

    void press(QPushButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        // Both buttons are enabled again only when the run has ended, so this waits up to 60000 ms
        // for that.
        ASSERT_TRUE(testsupport::waitUntil([&] { return down->isEnabled() && up->isEnabled(); }, 60000));
    }

    QPlainTextEdit* upper = nullptr;
    QPlainTextEdit* lower = nullptr;
    QComboBox* combo = nullptr;
    QPushButton* down = nullptr;
    QPushButton* up = nullptr;
    QLabel* status = nullptr;
    QWidget* panel = nullptr;
    QLineEdit* key = nullptr;
    QLineEdit* iv = nullptr;
};

TEST_F(CipherPanelPageTest, AesBothWaysWithItsSummaryAndKeptSettings)
{
    // Records where the lower box sits before any panel is shown, for comparison later.
    const int lowerTop = lower->geometry().top();
    choose("AES");
    ASSERT_TRUE(panel->isVisible());
    EXPECT_GE(lower->geometry().top(), panel->geometry().bottom()); // the box gives way to the panel
    key->setText("1234567890123456");
    iv->setText("abcdefghijklmnop");
    upper->setPlainText("hello world");
    press(down);
    // openssl enc -aes-128-cbc -K 31..36 -iv 61..70 -base64
    EXPECT_EQ(lower->toPlainText(), "KHJBtEPv43ymPh5yZK/+wg==");
    // "hello world" is 11 bytes; PKCS#7 pads it to one 16-byte block.
    EXPECT_EQ(status->text(), QStringLiteral("AES-128-CBC 加密，PKCS#7 填充，16 字节"));
    upper->clear();
    press(up);
    EXPECT_EQ(upper->toPlainText(), "hello world");
    EXPECT_EQ(status->text(), QStringLiteral("AES-128-CBC 解密，PKCS#7 填充，11 字节"));

    // Another item has its own settings; a digest has no panel; AES finds its own again.
    choose("SM4");
    EXPECT_TRUE(key->text().isEmpty());
    choose("SM3");
    EXPECT_FALSE(panel->isVisible());
    // The lower box moves back up once the panel is hidden.
    EXPECT_EQ(lower->geometry().top(), lowerTop);
    choose("AES");
    EXPECT_EQ(key->text(), "1234567890123456");
    EXPECT_EQ(iv->text(), "abcdefghijklmnop");
}

TEST_F(CipherPanelPageTest, AFailureIsOneLineAndLeavesTheBoxes)
{
    choose("AES");
    key->setText("1234567890123456");
    iv->setText("abcdefghijklmnop");
    upper->setPlainText("upper text");
    lower->setPlainText("AAAAAAAAAAAAAAAAAAAAAA==");
    // The test expects this lower text to fail the padding check on decryption.
    press(up);
    // A failure leaves both boxes untouched.
    EXPECT_EQ(upper->toPlainText(), "upper text");
    EXPECT_EQ(lower->toPlainText(), "AAAAAAAAAAAAAAAAAAAAAA==");
    EXPECT_TRUE(status->text().contains("bad PKCS#7 padding")) << status->text().toStdString();
    key->setText("short");
    press(down);
    EXPECT_EQ(lower->toPlainText(), "AAAAAAAAAAAAAAAAAAAAAA==");
    // "short" is 5 bytes, and the message reports that count.
    EXPECT_TRUE(status->text().contains("needs a key of 16, 24 or 32 bytes, not 5"));
    EXPECT_FALSE(status->text().contains('\n'));
}

TEST_F(CipherPanelPageTest, DigestAndTimestampItems)
{
    choose("SM3");
    upper->setPlainText("abc");
    press(down);
    EXPECT_EQ(lower->toPlainText(), "66C7F0F462EEEDD9D1F2D46BDC10E4E24167C4875CF2F7A2297DA02B8F4BA8E0");
    choose("时间戳");
    EXPECT_TRUE(panel->isVisible());
    lower->setPlainText("1700000000");
    press(up);
    EXPECT_EQ(upper->toPlainText(), "2023-11-15 06:13:20");
}

// RSA's own fields: a modulus and exponent in hex win over the key field, and "密钥文件…" takes
// a DER key; openssl is the other side both ways.
TEST_F(CipherPanelPageTest, RsaKeyByModulusAndExponentAndFromAKeyFile)
{
    const QString priv = testsupport::tempFilePath("page_rsa.pem");
    openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", priv});
    // openssl prints "Modulus=<hex>", and the part after '=' is kept.
    const QByteArray modulus = openssl({"rsa", "-in", priv, "-noout", "-modulus"}).trimmed().split('=').value(1);
    ASSERT_FALSE(modulus.isEmpty());
    auto* modulusEdit = control<QLineEdit>("CipherModulusEdit");
    auto* exponentEdit = control<QLineEdit>("CipherExponentEdit");
    auto* fileButton = control<QPushButton>("CipherKeyFileBtn");
    ASSERT_TRUE(modulusEdit && exponentEdit && fileButton);
    choose("AES");
    EXPECT_FALSE(modulusEdit->isVisible() || exponentEdit->isVisible() || fileButton->isVisible());

    choose("RSA");
    ASSERT_TRUE(modulusEdit->isVisible() && exponentEdit->isVisible() && fileButton->isVisible());
    // Invalid text in the key field, which the modulus and exponent must override.
    key->setText("not a key");
    modulusEdit->setText(QString::fromLatin1(modulus));
    exponentEdit->setText("010001");
    upper->setPlainText("secret");
    press(down);
    // openssl decrypts the base64 output with the private key, which shows that the page encrypted
    // with its public half.
    EXPECT_EQ(openssl({"pkeyutl", "-decrypt", "-inkey", priv}, QByteArray::fromBase64(lower->toPlainText().toLatin1())),
              "secret")
        << status->text().toStdString();

    const QString der = testsupport::tempFilePath("page_rsa.der");
    openssl({"pkey", "-in", priv, "-outform", "DER", "-out", der});
    const QByteArray encrypted = openssl({"pkeyutl", "-encrypt", "-inkey", priv}, "from openssl");
    // The modulus is cleared so that the key file supplies the key for decryption.
    modulusEdit->clear();
    // What "密钥文件…" does once its dialog has a file.
    auto* cipherPanel = lower->findChild<CipherPanel*>();
    ASSERT_TRUE(cipherPanel);
    // Loads the file without the dialog. The key field is emptied and its placeholder names the
    // file.
    cipherPanel->setKeyFile(der);
    EXPECT_TRUE(key->text().isEmpty());
    EXPECT_TRUE(key->placeholderText().contains("page_rsa.der"));
    lower->setPlainText(QString::fromLatin1(encrypted.toBase64()));
    upper->clear();
    press(up);
    EXPECT_EQ(upper->toPlainText(), "from openssl") << status->text().toStdString();

    // RSA's fields are kept with its other settings.
    choose("AES");
    choose("RSA");
    // The RSA fields and the key file come back with RSA's other settings.
    EXPECT_EQ(exponentEdit->text(), "010001");
    EXPECT_TRUE(key->placeholderText().contains("page_rsa.der"));
}

} // namespace
