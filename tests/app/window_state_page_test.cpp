/*
 * Fills in fields on several pages of the main window, closes and destroys it, and then checks the
 * saved state file. It then checks that a fresh window with its own Globals finds every value
 * restored. It also checks the file's permission bits, and that the cipher key field is stored
 * only once its remember check box is on. The in helper finds each widget by object name.
 */
#include "app/globals.h"
#include "app/main_window.h"
#include "gui/common/edit_text.h"
#include "gui/common/page_state.h"
#include "support/test_support.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

using WindowStateTest = testsupport::WindowTest;

// Looks up a child of the window by object name. A miss is a non-fatal failure that carries the
// name in its message, so the report says which widget was not found.
template <class T> T* in(MainWindow& w, const char* name)
{
    T* found = w.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST_F(WindowStateTest, ASecondWindowFindsWhatTheFirstWasLeftWith)
{
    in<QComboBox>(*window, "PostUrlCombox")->setEditText(QStringLiteral("http://kept.test/a"));
    ui::setEditText(in<QPlainTextEdit>(*window, "PostSetHeadersEdit"), QStringLiteral("Cookie: a=1\r\n"));
    in<QCheckBox>(*window, "PostIsObjCheckBox")->setChecked(true);
    in<QLineEdit>(*window, "TCP_Client_ConnectPortEdit")->setText(QStringLiteral("9191"));
    in<QRadioButton>(*window, "TCP_BinRadio")->setChecked(true);
    in<QPushButton>(*window, "TCP_ReplyAddBtn")->click();
    // The rule count is read after the add button is clicked, so the restored list is compared
    // with whatever count that click produced rather than with a fixed number.
    const int rules = in<QTreeWidget>(*window, "TCP_ReplyRuleList")->topLevelItemCount();
    ui::setEditText(in<QPlainTextEdit>(*window, "JsonEdit"), QStringLiteral("{\"kept\": 1}"));
    // Picks the entry three from the end. The chosen index is read back on the next line rather
    // than computed, so the later check does not depend on how many entries the box has.
    in<QComboBox>(*window, "EncodeCombox")->setCurrentIndex(in<QComboBox>(*window, "EncodeCombox")->count() - 3);
    const int item = in<QComboBox>(*window, "EncodeCombox")->currentIndex();
    in<QLineEdit>(*window, "CipherKeyEdit")->setText(QStringLiteral("secret-key"));
    in<QTabWidget>(*window, "选择夹1")->setCurrentIndex(4);
    // The window is both closed and destroyed before the file is read, so the state is on disk
    // whichever of the two writes it.
    window->close();
    window.reset();

    // The key was not asked to be kept.
    const QSettings file(ui::stateFilePath(), QSettings::IniFormat);
    EXPECT_FALSE(file.contains(QStringLiteral("convert/CipherKeyEdit")));
    struct stat info = {};
    // ASSERT, so the mode check below never reads the zero-filled struct of a failed stat. The
    // mask 0777 keeps only the permission bits, and 0600 means read and write for the owner alone.
    ASSERT_EQ(::stat(QFile::encodeName(ui::stateFilePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new Globals for each window means nothing can carry over in memory, and only the state
    // file links the windows.
    Globals globals2;
    MainWindow second(globals2);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    EXPECT_EQ(in<QComboBox>(second, "PostUrlCombox")->currentText(), QStringLiteral("http://kept.test/a"));
    EXPECT_EQ(ui::editText(in<QPlainTextEdit>(second, "PostSetHeadersEdit")), QStringLiteral("Cookie: a=1\r\n"));
    EXPECT_TRUE(in<QCheckBox>(second, "PostIsObjCheckBox")->isChecked());
    EXPECT_EQ(in<QLineEdit>(second, "TCP_Client_ConnectPortEdit")->text(), QStringLiteral("9191"));
    EXPECT_TRUE(in<QRadioButton>(second, "TCP_BinRadio")->isChecked());
    EXPECT_EQ(in<QTreeWidget>(second, "TCP_ReplyRuleList")->topLevelItemCount(), rules);
    EXPECT_EQ(ui::editText(in<QPlainTextEdit>(second, "JsonEdit")), QStringLiteral("{\"kept\": 1}"));
    EXPECT_EQ(in<QComboBox>(second, "EncodeCombox")->currentIndex(), item);
    // The key was not saved, so it comes back empty even though every other field was restored.
    EXPECT_TRUE(in<QLineEdit>(second, "CipherKeyEdit")->text().isEmpty());
    EXPECT_EQ(in<QTabWidget>(second, "选择夹1")->currentIndex(), 4);

    // With "记住密钥" the key comes back too.
    in<QCheckBox>(second, "CipherRememberKeyCheck")->setChecked(true);
    in<QLineEdit>(second, "CipherKeyEdit")->setText(QStringLiteral("secret-key"));
    // The second window is only closed, not destroyed, before the third is built, so the key the
    // third finds must have been saved when the second closed.
    second.close();
    Globals globals3;
    MainWindow third(globals3);
    third.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&third));
    EXPECT_EQ(in<QLineEdit>(third, "CipherKeyEdit")->text(), QStringLiteral("secret-key"));
    third.close();
}

} // namespace
