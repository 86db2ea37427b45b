#include "convert/ansi.h"
#include "gui/common/edit_text.h"
#include "gui/post/post_page.h"
#include "http/test_http_server.h"

#include "support/socket_peer.h"
#include "support/test_support.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <optional>

using testsupport::TestHttpServer;
using testsupport::waitUntil;

namespace {

QStringList rowTexts(const QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        QStringList columns;
        for (int c = 0; c < list->columnCount(); ++c)
            columns << item->text(c);
        rows << columns.join(QLatin1Char('|'));
    }
    return rows;
}

// Shows the list's tab page and double-clicks the row, as a user would.
void doubleClick(QTreeWidget* list, QTreeWidgetItem* item)
{
    for (QWidget* w = list; w; w = w->parentWidget()) {
        if (auto tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            tabs->setCurrentWidget(w);
    }
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

class PostPageTest : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        WindowTest::SetUp();
        url = control<QComboBox>("PostUrlCombox");
        sendButton = control<QPushButton>("PostSendBtn");
        headers = control<QPlainTextEdit>("PostSetHeadersEdit");
        body = control<QPlainTextEdit>("PostBodyEdit");
        status = control<QLabel>("状态条1_text");
    }

    QString text(const char* name) { return ui::editText(control<QPlainTextEdit>(name)); }

    // Presses 发送 and turns the event loop until the page has shown the answer.
    void sendAndWait()
    {
        const QString before = status->text();
        sendButton->click();
        ASSERT_TRUE(waitUntil([&] { return url->isEnabled(); }, 30000));
        ASSERT_NE(status->text(), before);
    }

    // Presses "保存", types a new file's name into the save dialog as a user would
    // (selectFile() leaves a focused name box alone) and gives the bytes saved.
    QByteArray saveBody(const QString& name)
    {
        const QString path = testsupport::tempFilePath(name);
        modals.answerNextWith([&](QWidget* modal) {
            auto dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->objectName(), QStringLiteral("通用对话框1"));
            auto nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(nameBox, nullptr);
            nameBox->setText(path);
            static_cast<QDialog*>(dialog)->accept();
        });
        control<QPushButton>("PostSaveResponseBody")->click();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    TestHttpServer server;
    testsupport::ModalWatcher modals;
    QComboBox* url = nullptr;
    QPushButton* sendButton = nullptr;
    QPlainTextEdit* headers = nullptr;
    QPlainTextEdit* body = nullptr;
    QLabel* status = nullptr;
};

TEST_F(PostPageTest, GetShowsTheAnswerAndTheCodeInEveryView)
{
    url->setEditText(server.url(QStringLiteral("/echo?a=1&b=x==")));
    EXPECT_EQ(rowTexts(control<QTreeWidget>("QueryList")), (QStringList {"a|1", "b|x=="}));
    ui::setEditText(headers, QStringLiteral("X-Page: yes\r\n"));
    sendAndWait();

    EXPECT_TRUE(status->text().startsWith(QStringLiteral("HTTP/1.1 200 OK"))) << status->text().toStdString();
    EXPECT_TRUE(text("PostRequestHeadersEdit").contains(QStringLiteral("Content-Type: text/plain")));
    EXPECT_TRUE(text("PostRequestBodyEdit").startsWith(QStringLiteral("GET /echo?a=1&b=x==\r\n")));
    EXPECT_TRUE(text("PostRequestBodyEdit").contains(QStringLiteral("X-Page: yes")));

    // ecode.html is shown with its Chinese text intact.
    auto view = control<QTextBrowser>("超文本浏览框1");
    ASSERT_TRUE(waitUntil([&] { return view->toPlainText().contains(QStringLiteral("Winhttp")); }));
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("子程序名"))) << view->toPlainText().toStdString();
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("文本型")));
    EXPECT_TRUE(view->source().isLocalFile());
    EXPECT_EQ(view->source().toLocalFile(), QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                                                + QStringLiteral("/lanzhou/ecode.html"));

    // 复制易代码 puts the snippet on the clipboard and says so.
    QString message;
    modals.answerNextWith([&](QWidget* modal) {
        auto box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        message = box->text();
        box->accept();
    });
    control<QPushButton>("PostCopyEcode")->click();
    EXPECT_EQ(message, QStringLiteral("已复制易代码到剪辑版，请在易语言IDE中直接粘贴即可"));
    const QString code = QApplication::clipboard()->text();
    EXPECT_TRUE(code.startsWith(QStringLiteral(".版本 2\r\n")));
    EXPECT_TRUE(code.contains(QStringLiteral("http.SetRequestHeader (\"X-Page\", \"yes\")\r\n")));
}

TEST_F(PostPageTest, PostAddsContentTypeOnItsOwnLineAndKeepsCookies)
{
    control<QCheckBox>("PostIsObjCheckBox")->setChecked(true);
    url->setEditText(server.url(QStringLiteral("/cookies/set?c=sid%3D42")));
    ui::setEditText(headers, QStringLiteral("Referer: http://r/"));
    // 添加 puts the new header on a line of its own as well.
    control<QComboBox>("PostHeadersCombox")->setCurrentText(QStringLiteral("Cookie"));
    control<QLineEdit>("PostHeaderValueEdit")->setText(QStringLiteral("old=1"));
    control<QPushButton>("PostAddHeaderBtn")->click();
    EXPECT_EQ(ui::editText(headers), QStringLiteral("Referer: http://r/\r\nCookie: old=1\r\n"));
    ui::setEditText(body, QStringLiteral("x=1&y=2"));
    EXPECT_EQ(rowTexts(control<QTreeWidget>("PostList")), (QStringList {"x|1", "y|2"}));
    sendAndWait();

    EXPECT_EQ(
        ui::editText(headers),
        QStringLiteral("Referer: http://r/\r\nCookie: old=1\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_EQ(server.lastRequest().method, QByteArray("POST"));
    EXPECT_EQ(server.lastRequest().body, QByteArray("x=1&y=2"));
    EXPECT_EQ(rowTexts(control<QTreeWidget>("CookieList")), (QStringList {"sid|42|Received", "old|1|Send"}));
    EXPECT_EQ(text("PostRequestCookie"), QStringLiteral("sid=42; old=1"));

    // 多步提交: the next send carries the cookie the server set.
    url->setEditText(server.url(QStringLiteral("/cookies/show")));
    ui::setEditText(body, QString());
    ui::setEditText(headers, QString());
    sendAndWait();
    EXPECT_EQ(text("PostRequestBodyEdit"), QStringLiteral("sid=42"));
}

TEST_F(PostPageTest, AHeaderLineWithoutAColonIsNamedInTheStatusBar)
{
    url->setEditText(server.url(QStringLiteral("/echo")));
    ui::setEditText(headers, QStringLiteral("X-Page: yes\r\nX-Lost yes\r\n\r\n"));
    sendAndWait();
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("HTTP/1.1 200 OK"))) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(QStringLiteral("X-Lost yes"))) << status->text().toStdString();
    EXPECT_TRUE(text("PostRequestBodyEdit").contains(QStringLiteral("X-Page: yes")));
    EXPECT_FALSE(text("PostRequestBodyEdit").contains(QStringLiteral("X-Lost")));
}

TEST_F(PostPageTest, SlowSendKeepsTheWindowPaintingWithItsInputsDisabled)
{
    // The server holds its answer until the test lets it go.
    url->setEditText(server.url(QStringLiteral("/held")));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    sendButton->click();
    // The button that started the send stops it meanwhile.
    EXPECT_EQ(sendButton->text(), QStringLiteral("停止"));
    EXPECT_FALSE(url->isEnabled());
    EXPECT_FALSE(headers->isEnabled());
    EXPECT_FALSE(body->isEnabled());
    EXPECT_FALSE(control<QCheckBox>("PostIsObjCheckBox")->isEnabled());
    // The event loop turns while the server waits.
    ASSERT_TRUE(waitUntil([&] { return ticks >= 5; }));
    EXPECT_FALSE(url->isEnabled());
    server.releaseHeldAnswers();
    ASSERT_TRUE(waitUntil([&] { return url->isEnabled(); }, 30000));
    EXPECT_EQ(sendButton->text(), QStringLiteral("发送"));
    EXPECT_EQ(text("PostRequestBodyEdit"), QStringLiteral("held"));
}

TEST_F(PostPageTest, FailedSendIsShownInTheStatusBarWithoutAMessageBox)
{
    const testsupport::RefusingPort refusing;
    url->setEditText(QStringLiteral("http://127.0.0.1:%1/echo").arg(refusing.port()));
    // The page shows the outcome and gives 发送 back in one step: a message box about it
    // would have opened by the time the button is enabled again.
    sendAndWait();
    EXPECT_EQ(modals.titles, QStringList());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("请求失败："))) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(QStringLiteral("connection refused")));
    EXPECT_EQ(text("PostRequestHeadersEdit"), QStringLiteral("\r\n"));
    EXPECT_TRUE(control<QTextBrowser>("超文本浏览框1")->toPlainText().contains(QStringLiteral("Winhttp")));
}

TEST_F(PostPageTest, PictureIsShownAndSavedAsReceived)
{
    url->setEditText(server.url(QStringLiteral("/image.png")));
    sendAndWait();
    auto picture = control<QLabel>("PostRequestPic");
    EXPECT_EQ(picture->pixmap().size(), QSize(7, 5));
    EXPECT_EQ(picture->size(), QSize(9, 7));

    const QByteArray saved = saveBody(QStringLiteral("answer.bin"));
    EXPECT_TRUE(saved.startsWith("\x89PNG")); // the bytes as received, not re-encoded
    EXPECT_EQ(QImage::fromData(saved).size(), QSize(7, 5));

    // A later answer that is no picture clears the view.
    url->setEditText(server.url(QStringLiteral("/small.txt")));
    sendAndWait();
    EXPECT_TRUE(picture->pixmap().isNull());
}

// A send to a server that trickles a byte a second runs until it is stopped: Esc or "发送",
// which reads "停止" meanwhile, stops it, the status bar says so, and nothing else changes.
TEST_F(PostPageTest, EscOrTheSendButtonStopsASend)
{
    // What the views show from an earlier send stays.
    url->setEditText(server.url(QStringLiteral("/small.txt")));
    sendAndWait();
    const QString shownBody = text("PostRequestBodyEdit");
    const QString shownHeaders = text("PostRequestHeadersEdit");
    ASSERT_EQ(shownBody, QStringLiteral("a small file for the tests\r\n"));

    const std::function<void()> ways[] = {
        [&] { QTest::keyClick(window.get(), Qt::Key_Escape); },
        [&] { QTest::mouseClick(sendButton, Qt::LeftButton); },
    };
    int sent = int(server.requests().size());
    for (const auto& stop : ways) {
        url->setEditText(server.url(QStringLiteral("/trickle/600")));
        ui::setEditText(body, QStringLiteral("a=1"));
        ui::setEditText(headers, QStringLiteral("X-Test: 1\r\n"));
        sendButton->click();
        ASSERT_TRUE(waitUntil([&] { return server.requests().size() > sent; }));
        ++sent;
        EXPECT_TRUE(status->text().startsWith(QStringLiteral("正在发送：")));
        EXPECT_EQ(sendButton->text(), QStringLiteral("停止"));
        EXPECT_FALSE(url->isEnabled());
        stop();
        ASSERT_TRUE(waitUntil([&] { return url->isEnabled(); }, 30000));
        EXPECT_TRUE(status->text().startsWith(QStringLiteral("已取消"))) << status->text().toStdString();
        EXPECT_EQ(sendButton->text(), QStringLiteral("发送"));
        EXPECT_EQ(text("PostRequestBodyEdit"), shownBody);
        EXPECT_EQ(text("PostRequestHeadersEdit"), shownHeaders);
        EXPECT_EQ(ui::editText(headers), QStringLiteral("X-Test: 1\r\n")); // no Content-Type line added
    }
    EXPECT_TRUE(waitUntil([&] { return server.abandonedAnswers() == 2; }));
    // Esc without a send in progress does nothing.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("已取消")));
}

// Closing the window in any way stops a send in progress, so the program can end.
TEST_F(PostPageTest, ClosingTheWindowStopsASend)
{
    const std::function<void()> ways[] = {
        [&] { window->close(); },
        [&] { control<QAction>("退出")->trigger(); },
    };
    // Each window gets global objects of its own, as each run of the program does: the
    // session belongs to the send thread of the window that used it first.
    std::optional<Globals> ownGlobals;
    int round = 0;
    for (const auto& closeWindow : ways) {
        if (round++ > 0) {
            ownGlobals.emplace();
            window = std::make_unique<MainWindow>(*ownGlobals);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            url = control<QComboBox>("PostUrlCombox");
            sendButton = control<QPushButton>("PostSendBtn");
        }
        url->setEditText(server.url(QStringLiteral("/trickle/600")));
        sendButton->click();
        ASSERT_TRUE(waitUntil([&] { return int(server.requests().size()) == round; }));
        closeWindow();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(waitUntil([&] { return server.abandonedAnswers() == round; }));
        // The pages go with the window, with no send left to wait for.
        window.reset();
    }
}

TEST_F(PostPageTest, CompressedAnswerIsShownAndSavedDecoded)
{
    url->setEditText(server.url(QStringLiteral("/charset/utf8-meta")));
    // As copied from a browser: the server compresses its answer.
    ui::setEditText(headers, QStringLiteral("Accept-Encoding: gzip, deflate, br\r\n"));
    sendAndWait();
    const QByteArray page = TestHttpServer::uncompressedBody(QStringLiteral("utf8-meta"));
    EXPECT_TRUE(text("PostRequestBodyEdit").contains(TestHttpServer::sampleText()))
        << text("PostRequestBodyEdit").toStdString();
    EXPECT_TRUE(text("PostRequestHeadersEdit").contains(QStringLiteral("Content-Encoding: br")));
    EXPECT_TRUE(status->text().contains(QStringLiteral(" | ") + QString::number(page.size())
                                        + QStringLiteral(" 字节 | br 解压")))
        << status->text().toStdString();

    EXPECT_EQ(saveBody(QStringLiteral("decoded.html")), page);
}

// A large answer is held a part at a time: the body box shows the rows around the place
// scrolled to, by its bar that spans the whole body or by its own scrolling, and a small
// answer after it is shown whole again in an editable box.
TEST_F(PostPageTest, LargeAnswerIsShownRowByRow)
{
    const qsizetype size = 8 << 20;
    const QByteArray bytes = TestHttpServer::largeBody(size);
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    url->setEditText(server.url(QStringLiteral("/large/%1").arg(size)));
    control<QTabWidget>("选择夹2")->setCurrentIndex(3);
    sendAndWait();
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("HTTP/1.1 200 OK | "))) << status->text().toStdString();
    EXPECT_TRUE(status->text().endsWith(QStringLiteral(" | %1 字节").arg(size))) << status->text().toStdString();

    auto box = control<QPlainTextEdit>("PostRequestBodyEdit");
    auto bar = control<QScrollBar>("PostRequestBodyScrollBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(box->isReadOnly());
    const int shown = bar->pageStep();
    EXPECT_EQ(bar->maximum(), lines.size() - shown);
    auto topLine = [&] { return box->cursorForPosition(QPoint(0, 0)).block().text(); };
    EXPECT_EQ(topLine(), lines[0]);
    EXPECT_EQ(box->toPlainText().split(QLatin1Char('\n')).mid(0, 10), lines.mid(0, 10));

    for (const int row : {50000, int(lines.size() / 2 + 7), bar->maximum(), 3}) {
        bar->setValue(row);
        EXPECT_EQ(topLine(), lines[row]) << row;
    }
    // Scrolling the box itself past the rows it holds brings in the next ones.
    for (int step = 0; step < 40; ++step)
        QTest::keyClick(box, Qt::Key_PageDown);
    const int reached = bar->value();
    EXPECT_GT(reached, 3 + 30 * (shown - 1));
    EXPECT_EQ(topLine(), lines[reached]);

    // Saved, the body is the bytes received.
    EXPECT_EQ(saveBody(QStringLiteral("large.txt")), bytes);

    url->setEditText(server.url(QStringLiteral("/small.txt")));
    sendAndWait();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(text("PostRequestBodyEdit"), QStringLiteral("a small file for the tests\r\n"));
}

// An answer without end stops at the limit the page's settings give; what came is shown
// and can be saved, and the status bar says why it ends there.
TEST_F(PostPageTest, EndlessAnswerStopsAtTheSetLimit)
{
    auto page = window->findChild<PostPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->settings().maxBodyBytes, qint64(1) << 30);
    PostPageSettings settings;
    settings.maxBodyBytes = 2 << 20;
    page->setSettings(settings);
    url->setEditText(server.url(QStringLiteral("/endless/chunked")));
    sendAndWait();
    EXPECT_TRUE(status->text().endsWith(QStringLiteral(" | 2097152 字节 | 回应超过 2 MB，已停止接收")))
        << status->text().toStdString();
    EXPECT_EQ(saveBody(QStringLiteral("endless.txt")), QByteArray(2 << 20, 'x'));
}

// With no body received there is nothing to save: the user's file is not touched (no
// empty file over it) and the status bar says so.
TEST_F(PostPageTest, NothingReceivedIsNotSaved)
{
    const QString path = testsupport::writeTempFile(QStringLiteral("mine.txt"), "mine");
    const testsupport::RefusingPort refusing;
    url->setEditText(QStringLiteral("http://127.0.0.1:%1/echo").arg(refusing.port()));
    sendAndWait();
    modals.clear();
    control<QPushButton>("PostSaveResponseBody")->click();
    EXPECT_EQ(modals.titles, QStringList());
    EXPECT_EQ(status->text(), QStringLiteral("没有收到回应正文，没有可保存的内容"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("mine"));
}

TEST_F(PostPageTest, DoubleClickEditsWriteTheUrlAndBodyBack)
{
    auto queryList = control<QTreeWidget>("QueryList");
    url->setEditText(QStringLiteral("http://h/p?a=b==&b=2"));
    modals.answerNextWith([](QWidget* modal) {
        auto input = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->windowTitle(), QStringLiteral("修改表单"));
        EXPECT_EQ(input->labelText(), QStringLiteral("修改b的值："));
        EXPECT_EQ(input->textValue(), QStringLiteral("2"));
        input->setTextValue(QStringLiteral("3"));
        input->accept();
    });
    QTreeWidgetItem* row = queryList->topLevelItem(1);
    doubleClick(queryList, row);
    EXPECT_EQ(url->currentText(), QStringLiteral("http://h/p?a=b==&b=3&"));
    EXPECT_EQ(rowTexts(queryList), (QStringList {"a|b==", "b|3"}));

    auto postList = control<QTreeWidget>("PostList");
    ui::setEditText(body, QStringLiteral("u=1&p=x=="));
    QTreeWidgetItem* first = postList->topLevelItem(0);
    modals.answerNextWith([](QWidget* modal) {
        auto input = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(input, nullptr);
        input->setTextValue(QStringLiteral("张三"));
        input->accept();
    });
    doubleClick(postList, first);
    EXPECT_EQ(ui::editText(body), QStringLiteral("u=张三&p=x==&"));
    EXPECT_EQ(postList->topLevelItem(0), first); // written back without a rebuild
    EXPECT_EQ(rowTexts(postList), (QStringList {"u|张三", "p|x=="}));

    // Cancelling changes nothing.
    modals.answerNextWith([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    doubleClick(postList, first);
    EXPECT_EQ(ui::editText(body), QStringLiteral("u=张三&p=x==&"));
}

TEST_F(PostPageTest, PastedCurlCommandFillsTheComposerAndShowsItsCode)
{
    const QString command = QStringLiteral("curl '") + server.url(QStringLiteral("/echo/item"))
                            + QStringLiteral("' \\\n  -X 'PUT' \\\n  -H 'content-type: application/json' \\\n"
                                             "  -b 'sid=1' \\\n  --data-raw $'{\"名\":\"it\\'s\"}' \\\n"
                                             "  --compressed --retry 2");
    QApplication::clipboard()->setText(command);
    url->lineEdit()->setFocus();
    QTest::keySequence(url->lineEdit(), QKeySequence::Paste);

    EXPECT_EQ(url->currentText(), server.url(QStringLiteral("/echo/item")));
    EXPECT_EQ(control<QComboBox>("PostMethodCombox")->currentText(), QStringLiteral("PUT"));
    EXPECT_EQ(ui::editText(headers), QStringLiteral("content-type: application/json\r\n"
                                                    "Accept-Encoding: deflate, gzip, br\r\nCookie: sid=1\r\n"));
    EXPECT_EQ(ui::editText(body), QStringLiteral("{\"名\":\"it's\"}"));
    EXPECT_TRUE(control<QCheckBox>("PostIsLocalCheckBox")->isChecked()); // no -L
    EXPECT_FALSE(control<QCheckBox>("PostIsErrorCheckBox")->isChecked());
    EXPECT_TRUE(status->text().contains(QStringLiteral("--retry"))) << status->text().toStdString();

    // The code is there before anything is sent.
    EXPECT_EQ(control<QTabWidget>("选择夹2")->currentIndex(), 6);
    auto view = control<QTextBrowser>("超文本浏览框1");
    ASSERT_TRUE(waitUntil([&] { return view->toPlainText().contains(QStringLiteral("PUT")); }));
    EXPECT_EQ(server.requests().size(), 0);

    // Sent, the body keeps the command's UTF-8 bytes.
    sendAndWait();
    EXPECT_EQ(server.lastRequest().method, QByteArray("PUT"));
    EXPECT_EQ(server.lastRequest().body, QString::fromUtf8("{\"名\":\"it's\"}").toUtf8());

    // 复制为 cURL gives a command that reads back as the same request.
    control<QPushButton>("PostCopyCurlBtn")->click();
    const QString exported = QApplication::clipboard()->text();
    EXPECT_TRUE(exported.startsWith(QStringLiteral("curl '") + server.url(QStringLiteral("/echo/item"))))
        << exported.toStdString();
    EXPECT_TRUE(exported.contains(QStringLiteral("-X 'PUT'")));
    EXPECT_TRUE(exported.contains(QStringLiteral("-b 'sid=1'")));
}

TEST_F(PostPageTest, EnterSendsAndTheListHoldsTheAddressesSentNewestFirst)
{
    for (const char* path : {"/echo/a", "/echo/b", "/echo/a"}) {
        url->lineEdit()->setFocus();
        url->setEditText(server.url(QString::fromLatin1(path)));
        const int before = server.requests().size();
        QTest::keyClick(url->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return url->isEnabled() && server.requests().size() == before + 1; }, 30000));
    }
    EXPECT_EQ(url->itemText(0), server.url(QStringLiteral("/echo/a")));
    EXPECT_EQ(url->itemText(1), server.url(QStringLiteral("/echo/b")));
    EXPECT_EQ(url->itemText(2), QStringLiteral("http://www.example.com/"));
    EXPECT_EQ(url->count(), 3);
    // The status line's tooltip holds the phases of the send.
    EXPECT_TRUE(status->toolTip().startsWith(QStringLiteral("HTTP/1.1\n名称解析 "))) << status->toolTip().toStdString();
    EXPECT_TRUE(status->toolTip().contains(QStringLiteral("总耗时 ")));
}

TEST_F(PostPageTest, BodyIsDecodedAgainInAnotherCharsetAndShownInHex)
{
    url->setEditText(server.url(QStringLiteral("/charset/gbk-header")));
    sendAndWait();
    EXPECT_TRUE(text("PostRequestBodyEdit").contains(TestHttpServer::sampleText()));

    auto charset = control<QComboBox>("PostBodyCharsetCombox");
    charset->setCurrentText(QStringLiteral("ISO-8859-1"));
    ASSERT_TRUE(waitUntil([&] { return !text("PostRequestBodyEdit").contains(TestHttpServer::sampleText()); }));
    charset->setCurrentText(QStringLiteral("自动"));
    ASSERT_TRUE(waitUntil([&] { return text("PostRequestBodyEdit").contains(TestHttpServer::sampleText()); }));

    control<QCheckBox>("PostHexCheckBox")->setChecked(true);
    auto hex = control<QPlainTextEdit>("PostHexViewEdit");
    EXPECT_FALSE(hex->isHidden());
    EXPECT_TRUE(control<QPlainTextEdit>("PostRequestBodyEdit")->isHidden());
    EXPECT_TRUE(ui::editText(hex).startsWith(QStringLiteral("00000000  "))) << ui::editText(hex).toStdString();
}

TEST_F(PostPageTest, ImportedHarListsItsRequestsToPickOne)
{
    QFile file(QStringLiteral(LANZHOU_TEST_DATA_DIR "/http/two-requests.har"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString har
        = QString::fromUtf8(file.readAll()).replace(QLatin1String("PORT"), QString::number(server.port()));
    QStringList listed;
    modals.answerNextWith([&](QWidget* modal) {
        auto edit = modal->findChild<QPlainTextEdit*>(QStringLiteral("PostImportEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setPlainText(har);
        static_cast<QDialog*>(modal)->accept();
    });
    modals.answerNextWith([&](QWidget* modal) {
        auto input = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(input, nullptr);
        listed = input->comboBoxItems();
        input->setTextValue(listed.value(1));
        input->accept();
    });
    control<QPushButton>("PostImportBtn")->click();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0], QStringLiteral("DELETE 204 ") + server.url(QStringLiteral("/echo/items/7")));
    EXPECT_EQ(url->currentText(), server.url(QStringLiteral("/echo/login.php")));
    EXPECT_EQ(control<QComboBox>("PostMethodCombox")->currentText(), QStringLiteral("POST"));
    EXPECT_EQ(ui::editText(body), QStringLiteral("user=%E5%BC%A0%E4%B8%89&pass=a%26b%25c&remember=1&rate=50%"));
    sendAndWait();
    EXPECT_EQ(server.lastRequest().body, QByteArray("user=%E5%BC%A0%E4%B8%89&pass=a%26b%25c&remember=1&rate=50%"));
}

} // namespace
