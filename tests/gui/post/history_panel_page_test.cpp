/*
 * Tests the POST page's history panel against a local test HTTP server: sends are listed newest
 * first, searched, put back by a double-click, deleted one at a time or cleared after a
 * confirmation. SetUp removes the history database and its "-wal" and "-shm" companions before the
 * window is built, so each test starts with an empty store. It then opens the panel through the
 * "历史记录" action and caches the list and the search box. send() treats the address box being
 * enabled again as the end of a send. In the list, column 2 holds the method, column 3 the status
 * and column 4 the URL.
 */
#include "gui/common/edit_text.h"
#include "history/history_store.h"
#include "http/test_http_server.h"
#include "support/test_support.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using testsupport::TestHttpServer;
using testsupport::waitUntil;

namespace {

class HistoryPanelTest : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        // The history of an earlier run in this program is no concern of this one.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(HistoryStore::defaultPath() + QLatin1String(suffix));
        WindowTest::SetUp();
        url = control<QComboBox>("PostUrlCombox");
        body = control<QPlainTextEdit>("PostBodyEdit");
        status = control<QLabel>("状态条1_text");
        openPanel();
    }

    void send(const QString& address, const QString& text)
    {
        url->setEditText(address);
        ui::setEditText(body, text);
        control<QPushButton>("PostSendBtn")->click();
        // The address box is disabled while a send runs.
        ASSERT_TRUE(waitUntil([&] { return url->isEnabled(); }, 30000));
    }
    void openPanel()
    {
        // The action and the dialog share the name "历史记录". The dialog is looked up after the
        // trigger creates or shows it.
        window->findChild<QAction*>(QStringLiteral("历史记录"))->trigger();
        panel = window->findChild<QDialog*>(QStringLiteral("历史记录"));
        ASSERT_NE(panel, nullptr);
        list = panel->findChild<QTreeWidget*>(QStringLiteral("HistoryList"));
        search = panel->findChild<QLineEdit*>(QStringLiteral("HistorySearchEdit"));
    }
    void clearHistory()
    {
        // The answer is registered before the click, because the confirmation box opens inside the
        // click. This one answers Yes.
        modals.answerNextWith([](QWidget* modal) {
            auto box = qobject_cast<QMessageBox*>(modal);
            box->button(QMessageBox::Yes)->click();
        });
        panel->findChild<QPushButton*>(QStringLiteral("HistoryClearBtn"))->click();
        ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() == 0; }));
    }
    QStringList urls() const
    {
        QStringList shown;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            shown << list->topLevelItem(i)->text(4);
        return shown;
    }

    TestHttpServer server;
    testsupport::ModalWatcher modals;
    QComboBox* url = nullptr;
    QPlainTextEdit* body = nullptr;
    QLabel* status = nullptr;
    QDialog* panel = nullptr;
    QTreeWidget* list = nullptr;
    QLineEdit* search = nullptr;
};

TEST_F(HistoryPanelTest, SendsAreListedSearchedRestoredAndDeleted)
{
    send(server.url("/echo/first"), QString());
    send(server.url("/status/404"), QString());
    send(server.url("/echo/third"), QStringLiteral("k=标记"));
    // Waited for because the list may update after the send has ended. The newest send comes
    // first.
    ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() == 3; }));
    EXPECT_EQ(urls(), (QStringList {server.url("/echo/third"), server.url("/status/404"), server.url("/echo/first")}));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("POST"));
    EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("404"));
    // The address box lists the addresses sent, the last first.
    EXPECT_EQ(url->itemText(0), server.url("/echo/third"));

    // "标记" appears only in the third send's body, so the search leaves one row.
    search->setText(QStringLiteral("标记"));
    ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() == 1; }));
    search->clear();
    ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() == 3; }));

    // A double-click puts the first send back, with its stored answer.
    url->setEditText(QStringLiteral("http://elsewhere.test/"));
    ui::setEditText(body, QStringLiteral("changed"));
    QTreeWidgetItem* first = list->topLevelItem(2);
    // Emitted directly rather than clicked, so the row need not be visible.
    emit list->itemDoubleClicked(first, 0);
    ASSERT_TRUE(waitUntil([&] { return url->currentText() == server.url("/echo/first"); }));
    // The first send had an empty body. The answer box shows the stored echo of that request.
    EXPECT_TRUE(ui::editText(body).isEmpty());
    EXPECT_TRUE(ui::editText(control<QPlainTextEdit>("PostRequestBodyEdit")).startsWith("GET /echo/first"));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("历史记录"))) << qPrintable(status->text());

    list->setCurrentItem(list->topLevelItem(1));
    panel->findChild<QPushButton*>(QStringLiteral("HistoryDeleteBtn"))->click();
    ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() == 2; }));
    EXPECT_EQ(urls(), (QStringList {server.url("/echo/third"), server.url("/echo/first")}));

    // "清空" asks first: No keeps everything.
    modals.answerNextWith([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click(); });
    panel->findChild<QPushButton*>(QStringLiteral("HistoryClearBtn"))->click();
    // Turns the event loop so that the No answer is handled before the count is checked.
    QTest::qWait(0);
    EXPECT_EQ(list->topLevelItemCount(), 2);
    // Ends with an empty store, clearing it through the Yes answer.
    clearHistory();
}

} // namespace
