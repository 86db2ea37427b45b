#include "gui/common/edit_text.h"
#include "tcp/data_form.h"
#include "tcp/reply_rules.h"
#include "tcp/tcp_texts.h"

#include "support/socket_peer.h"
#include "support/test_support.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <list>
#include <thread>

namespace {

using testsupport::SocketListener;
using testsupport::SocketPeer;
using testsupport::waitUntil;

class TcpPageTest : public testsupport::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window->outerTabs()->setCurrentIndex(1);
        sendEdit = control<QPlainTextEdit>("TCP_SendDataEdit");
        recEdit = control<QPlainTextEdit>("TCP_RecDataEdit");
        logEdit = control<QPlainTextEdit>("TCP_LogEdit");
        textRadio = control<QRadioButton>("TCP_TextRadio");
        hexRadio = control<QRadioButton>("TCP_HexRadio");
        binRadio = control<QRadioButton>("TCP_BinRadio");
        escapeRadio = control<QRadioButton>("TCP_EscapeRadio");
        serverPort = control<QLineEdit>("Tcp_Server_Listen_Port_Edit");
        serverList = control<QComboBox>("TCP_Server_UserListCombox");
        clientList = control<QComboBox>("TCP_Client_UserListCombox");
        clientAddress = control<QLineEdit>("TCP_Client_ConnectAddressEdit");
        clientPort = control<QLineEdit>("TCP_Client_ConnectPortEdit");
        startBtn = control<QPushButton>("按钮3");
        stopBtn = control<QPushButton>("按钮4");
        serverSend = control<QPushButton>("TCP_Server_SendBtn");
        clientSend = control<QPushButton>("TCP_Client_SendBtn");
        connectBtn = control<QPushButton>("Tcp_Client_ConnectBtn");
        disconnectBtn = control<QPushButton>("TCP_Client_DisconectBtn");
    }

    // The messages of the log's lines, each without its time stamp (a line without one is
    // given whole, and matches no message).
    QStringList logMessages() const
    {
        static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d -> "));
        QStringList messages;
        for (QString line : ui::editText(logEdit).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            messages.append(line.contains(stamp) ? line.remove(stamp) : QStringLiteral("unstamped: ") + line);
        return messages;
    }

    bool waitForLog(const QString& message)
    {
        return waitUntil([&] { return logMessages().contains(message); });
    }

    // Starts the page's server on a free port, as a user would, and gives the port.
    int startServer()
    {
        return testsupport::startOnFreePort([&](int port) {
            const qsizetype before = logMessages().size();
            serverPort->setText(QString::number(port));
            startBtn->click();
            waitUntil([&] { return logMessages().size() > before; });
            return logMessages().constLast() == tcptext::kServerStarted;
        });
    }

    // A plain peer connected to the page's server, once its entry is listed.
    SocketPeer& connectPeer(int port)
    {
        peers.emplace_back();
        const int before = serverList->count();
        EXPECT_TRUE(peers.back().connectTo(port));
        EXPECT_TRUE(waitUntil([&] { return serverList->count() == before + 1; }));
        return peers.back();
    }

    // Connects the page's client to the port and waits for its entry.
    void connectClient(const QString& address, int port)
    {
        const int before = clientList->count();
        clientAddress->setText(address);
        clientPort->setText(QString::number(port));
        connectBtn->click();
        ASSERT_TRUE(waitUntil([&] { return clientList->count() == before + 1; }));
    }

    void type(const QString& text) { ui::setEditText(sendEdit, text); }

    QPlainTextEdit* sendEdit = nullptr;
    QPlainTextEdit* recEdit = nullptr;
    QPlainTextEdit* logEdit = nullptr;
    QRadioButton* textRadio = nullptr;
    QRadioButton* hexRadio = nullptr;
    QRadioButton* binRadio = nullptr;
    QRadioButton* escapeRadio = nullptr;
    QLineEdit* serverPort = nullptr;
    QComboBox* serverList = nullptr;
    QComboBox* clientList = nullptr;
    QLineEdit* clientAddress = nullptr;
    QLineEdit* clientPort = nullptr;
    QPushButton* startBtn = nullptr;
    QPushButton* stopBtn = nullptr;
    QPushButton* serverSend = nullptr;
    QPushButton* clientSend = nullptr;
    QPushButton* connectBtn = nullptr;
    QPushButton* disconnectBtn = nullptr;
    std::list<SocketPeer> peers;
};

TEST_F(TcpPageTest, ServerSendsWhatIsTypedAndRefusesWhatIsNotValid)
{
    const int port = startServer();
    ASSERT_NE(port, 0);
    SocketPeer& peer = connectPeer(port);
    EXPECT_EQ(serverList->currentIndex(), 0);
    EXPECT_EQ(serverList->itemText(0), QStringLiteral("127.0.0.1:%1").arg(peer.localPort()));
    const QString about = QStringLiteral(" [127.0.0.1:%1]").arg(peer.localPort());
    EXPECT_TRUE(waitForLog(QStringLiteral("客户进入") + about));
    ASSERT_TRUE(hexRadio->isChecked());

    // A refused send puts nothing on the wire: what the peer reads next is the next send's
    // bytes, and a last send closes the table.
    const struct {
        QRadioButton* radio;
        const char* typed;
        QByteArray sent; // empty: refused
    } sends[] = {
        {hexRadio, "41 42 43", "ABC"},
        {hexRadio, "414", QByteArray::fromHex("0414")},
        {hexRadio, "4G", {}},
        {binRadio, "{65,66}", "AB"},
        {binRadio, "65,66", {}}, // once sent as 05 06
        {textRadio, "中A",
         "\xd6\xd0"
         "A"},
        {hexRadio, "7A", "z"},
    };
    for (const auto& s : sends) {
        SCOPED_TRACE(s.typed);
        if (!s.radio->isChecked())
            s.radio->click();
        type(QString::fromUtf8(s.typed));
        ui::setEditText(recEdit, QStringLiteral("old"));
        const qsizetype logLines = logMessages().size();
        serverSend->click();
        if (s.sent.isEmpty()) {
            const QString refused = tcptext::invalidSendData(hexRadio->isChecked() ? DataForm::Hex : DataForm::List);
            ASSERT_TRUE(waitUntil([&] { return logMessages().size() == logLines + 1; }));
            EXPECT_EQ(logMessages().constLast(), refused);
            EXPECT_EQ(ui::editText(recEdit), "old");
        } else {
            EXPECT_EQ(peer.receive(s.sent.size()), s.sent);
            EXPECT_EQ(ui::editText(recEdit), "");
            EXPECT_TRUE(waitUntil([&] { return logMessages().size() == logLines + 1; }));
            EXPECT_EQ(logMessages().constLast(), QStringLiteral("发送成功") + about);
        }
    }
}

TEST_F(TcpPageTest, TheFormControlsTakeTheMouse)
{
    // They sit on the strip of the data boxes' tab control: a click must reach them.
    for (QWidget* control :
         {static_cast<QWidget*>(textRadio), static_cast<QWidget*>(hexRadio), static_cast<QWidget*>(binRadio),
          static_cast<QWidget*>(escapeRadio), this->control<QWidget>("Tcp_EncodeEdit"),
          this->control<QWidget>("TCP_RepeatCheckBox"), this->control<QWidget>("TCP_RepeatIntervalEdit"),
          this->control<QWidget>("TCP_RepeatCountEdit"), this->control<QWidget>("TCP_LogMsCheckBox"),
          this->control<QWidget>("TCP_LogSaveBtn"), this->control<QWidget>("TCP_LogClearBtn")}) {
        const QPoint centre = window->mapFromGlobal(control->mapToGlobal(control->rect().center()));
        QWidget* hit = window->childAt(centre);
        EXPECT_TRUE(hit == control || control->isAncestorOf(hit)) << control->objectName().toStdString();
    }
}

TEST_F(TcpPageTest, SwitchingFormsKeepsTheBytesOfBothBoxes)
{
    const int port = startServer();
    ASSERT_NE(port, 0);
    SocketPeer& peer = connectPeer(port);

    binRadio->click();
    type(QStringLiteral("{65,66}"));
    peer.send(QByteArray("A\0B\xff", 4));
    ASSERT_TRUE(waitUntil([&] { return ui::editText(recEdit) == "{65,0,66,255}"; }));

    textRadio->click();
    EXPECT_EQ(ui::editText(sendEdit), "AB");
    EXPECT_EQ(ui::editText(recEdit), "A"); // text ends at the zero byte; the bytes stay behind it
    hexRadio->click();
    EXPECT_EQ(ui::editText(sendEdit), "41 42 ");
    EXPECT_EQ(ui::editText(recEdit), "41 00 42 FF ");
    textRadio->click();
    binRadio->click();
    EXPECT_EQ(ui::editText(recEdit), "{65,0,66,255}");
    EXPECT_EQ(ui::editText(sendEdit), "{65,66}");

    // The server shows plain hex digits and replaces the box with each arrival.
    hexRadio->click();
    peer.send("xyz");
    EXPECT_TRUE(waitUntil([&] { return ui::editText(recEdit) == "78797A"; }));
}

// The escaped form sends and shows every byte, in the charset of the charset box, and keeps the
// bytes through form switches as the other forms do.
TEST_F(TcpPageTest, EscapedTextSendsAndShowsEveryByte)
{
    const int port = startServer();
    ASSERT_NE(port, 0);
    SocketPeer& peer = connectPeer(port);
    escapeRadio->click();
    type(QStringLiteral("AB\\r\\n\\x00中"));
    serverSend->click();
    EXPECT_EQ(peer.receive(7), QByteArray("AB\r\n\0\xd6\xd0", 7));
    peer.send(QByteArray("x\0\xff\\", 4));
    ASSERT_TRUE(waitUntil([&] { return ui::editText(recEdit) == "x\\0\\xFF\\\\"; }))
        << ui::editText(recEdit).toStdString();

    hexRadio->click();
    EXPECT_EQ(ui::editText(sendEdit), "41 42 0D 0A 00 D6 D0 ");
    EXPECT_EQ(ui::editText(recEdit), "78 00 FF 5C ");
    textRadio->click();
    escapeRadio->click();
    EXPECT_EQ(ui::editText(sendEdit), QStringLiteral("AB\\r\\n\\0中"));
    EXPECT_EQ(ui::editText(recEdit), "x\\0\\xFF\\\\");

    // Another charset: the same text is other bytes.
    control<QLineEdit>("Tcp_EncodeEdit")->setText(QStringLiteral("UTF-8"));
    type(QStringLiteral("中\\t"));
    serverSend->click();
    EXPECT_EQ(peer.receive(4), "\xe4\xb8\xad\t");
    const QString sent = QStringLiteral("发送成功 [127.0.0.1:%1]").arg(peer.localPort());
    ASSERT_TRUE(waitUntil([&] { return logMessages().count(sent) == 2; }));

    // A backslash that starts no escape is refused, and nothing is sent.
    type(QStringLiteral("C:\\dir"));
    const qsizetype lines = logMessages().size();
    serverSend->click();
    ASSERT_TRUE(waitUntil([&] { return logMessages().size() == lines + 1; }));
    EXPECT_EQ(logMessages().constLast(), tcptext::invalidSendData(DataForm::Escaped));
}

TEST_F(TcpPageTest, ClientEntriesAreTheirOwnConnections)
{
    SocketListener listener;
    connectClient(QStringLiteral("localhost"), listener.port());
    SocketPeer first = listener.accept();
    connectClient(QStringLiteral("127.0.0.1"), listener.port());
    SocketPeer second = listener.accept();
    ASSERT_TRUE(first.isOpen() && second.isOpen());

    // Named by the address actually connected; the new entry is selected, not the first
    // entry with the same text.
    const QString name = QStringLiteral("127.0.0.1:%1").arg(listener.port());
    EXPECT_EQ(clientList->itemText(0), name);
    EXPECT_EQ(clientList->itemText(1), name);
    EXPECT_EQ(clientList->currentIndex(), 1);
    const QStringList log = logMessages();
    EXPECT_TRUE(log.filter(QStringLiteral("unstamped")).isEmpty());
    const QString secondHandle = QString::number(clientList->itemData(1).toULongLong());
    const QString about = QStringLiteral(" [%1]").arg(name);
    EXPECT_TRUE(log.contains(QStringLiteral("2 -> Tag:%1 -> 链接成功").arg(secondHandle) + about))
        << log.join('\n').toStdString();

    // 20 bytes in hex: 16 pairs, a line break, 4 pairs; 20,000 more all arrive, appended.
    second.send("ABCDEFGHIJKLMNOPQRST");
    ASSERT_TRUE(waitUntil([&] { return !ui::editText(recEdit).isEmpty(); }));
    EXPECT_EQ(ui::editText(recEdit), "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\r\n51 52 53 54 ");
    second.send(QByteArray(20000, 'z'));
    EXPECT_TRUE(waitUntil([&] { return ui::editText(recEdit).count(QStringLiteral("7A")) == 20000; }));

    // "发送" and "断开" act on the selected connection, the second.
    type(QStringLiteral("68 69"));
    clientSend->click();
    EXPECT_EQ(second.receive(2), "hi");
    // The send's line names the connection by the same tag and handle as its other lines.
    EXPECT_TRUE(waitForLog(QStringLiteral("2 -> Tag:%1 -> 发送成功").arg(secondHandle) + about));
    disconnectBtn->click();
    EXPECT_TRUE(second.waitForClose());
    ASSERT_TRUE(waitUntil([&] { return clientList->count() == 1; }));
    EXPECT_EQ(clientList->itemText(0), name);
    EXPECT_EQ(clientList->currentIndex(), -1);

    // The first connection is still open and got nothing of that: what it reads first is
    // what is sent to it now.
    clientList->setCurrentIndex(0);
    type(QStringLiteral("6F 6B"));
    clientSend->click();
    EXPECT_EQ(first.receive(2), "ok");
}

TEST_F(TcpPageTest, APeerThatLeavesTakesItsOwnEntry)
{
    const int port = startServer();
    ASSERT_NE(port, 0);
    SocketPeer& a = connectPeer(port);
    SocketPeer& b = connectPeer(port);
    SocketPeer& c = connectPeer(port);
    const auto entry = [](SocketPeer& p) { return QStringLiteral("127.0.0.1:%1").arg(p.localPort()); };
    const QString aName = entry(a);
    const QString bLeft = QStringLiteral("客户离开 [%1]").arg(entry(b));
    const QString cLeft = QStringLiteral("客户离开 [%1]").arg(entry(c));
    ASSERT_EQ(serverList->itemText(0), entry(c)); // the most recent on top

    b.close();
    ASSERT_TRUE(waitUntil([&] { return serverList->count() == 2; }));
    EXPECT_EQ(serverList->itemText(1), aName);
    c.close();
    ASSERT_TRUE(waitUntil([&] { return serverList->count() == 1; }));
    EXPECT_EQ(serverList->itemText(0), aName);
    // Each line names the peer it is about.
    EXPECT_EQ(logMessages().filter(QStringLiteral("客户离开")), QStringList({bLeft, cLeft}));

    // Stopping the server closes every connection: their entries name nothing any more.
    stopBtn->click();
    EXPECT_EQ(serverList->count(), 0);
    EXPECT_TRUE(a.waitForClose());
    EXPECT_TRUE(waitForLog(tcptext::kServerStopped));
}

TEST_F(TcpPageTest, FailuresGetALogLine)
{
    // A port that is taken.
    SocketListener taken;
    serverPort->setText(QString::number(taken.port()));
    startBtn->click();
    EXPECT_TRUE(waitForLog(tcptext::serverStartFailed(QString::number(taken.port()), QStringLiteral("端口已被占用"))));
    serverPort->setText(QStringLiteral("http"));
    startBtn->click();
    EXPECT_TRUE(
        waitForLog(tcptext::serverStartFailed(QStringLiteral("http"), QStringLiteral("端口应为 1-65535 的数字"))));

    // A connect that fails, and one that cannot start.
    clientAddress->setText(QStringLiteral("127.0.0.1"));
    const testsupport::RefusingPort refusing;
    clientPort->setText(QString::number(refusing.port()));
    connectBtn->click();
    EXPECT_TRUE(waitUntil([&] { return logMessages().filter(QStringLiteral("-> 连接失败")).size() == 1; }));
    // Every attempt has a tag of its own: the failed one had 1.
    clientAddress->setText(QString());
    connectBtn->click();
    EXPECT_TRUE(waitForLog(tcptext::connectRefused(2, QStringLiteral("无法解析地址 "))));

    // A send refused: the connection closed before its entry went.
    SocketListener listener;
    connectClient(QStringLiteral("127.0.0.1"), listener.port());
    disconnectBtn->click();
    type(QStringLiteral("41"));
    clientSend->click();
    EXPECT_TRUE(waitForLog(tcptext::sendRefused()));
}

// The page's client talks to the page's own server: the answer to each send is shown, never
// erased by the send that asked for it.
TEST_F(TcpPageTest, TheOwnServerShowsWhatTheOwnClientSends)
{
    const int port = startServer();
    ASSERT_NE(port, 0);
    connectClient(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitUntil([&] { return serverList->count() == 1; }));
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const QString hex = QStringLiteral("%1").arg(0x30 + i, 2, 16, QLatin1Char('0')).toUpper();
        type(hex);
        // The server's lines begin with the event, the client's with the tag.
        const auto serverArrivals = [&] {
            const QStringList log = logMessages();
            return std::count_if(log.begin(), log.end(),
                                 [](const QString& m) { return m.startsWith(QStringLiteral("数据到达 [")); });
        };
        const qsizetype arrivals = serverArrivals();
        clientSend->click();
        ASSERT_TRUE(waitUntil([&] { return serverArrivals() == arrivals + 1; }));
        EXPECT_TRUE(waitUntil([&] { return ui::editText(recEdit) == hex; })) << ui::editText(recEdit).toStdString();
    }
}

// A peer that reads nothing: sends wait for it up to a limit; beyond it the page refuses
// each send with one line, and when the peer goes each waiting send fails once.
TEST_F(TcpPageTest, SendsToAPeerThatReadsNothingStopAtTheLimit)
{
    SocketListener listener;
    connectClient(QStringLiteral("127.0.0.1"), listener.port());
    SocketPeer peer = listener.accept();
    textRadio->click();
    const QString line = QString(1022, QLatin1Char('x')) + QStringLiteral("\r\n");
    type(line.repeated(1024)); // 1 MiB
    int clicks = 0;
    while (clicks < 40 && !logMessages().contains(tcptext::sendLimitReached())) {
        clientSend->click();
        ++clicks;
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(logMessages().contains(tcptext::sendLimitReached()));
    const qsizetype refusedBefore = logMessages().count(tcptext::sendLimitReached());
    clientSend->click();
    clientSend->click();
    clicks += 2;
    EXPECT_TRUE(waitUntil([&] { return logMessages().count(tcptext::sendLimitReached()) == refusedBefore + 2; }));

    peer.reset();
    ASSERT_TRUE(waitUntil([&] { return clientList->count() == 0; }));
    const QStringList log = logMessages();
    const qsizetype refused = log.count(tcptext::sendLimitReached());
    EXPECT_EQ(log.filter(QStringLiteral("-> 发送成功")).size() + log.filter(QStringLiteral("-> 发送失败")).size(),
              clicks - refused);
}

// A peer that never stops sending: the window keeps taking the user's actions, and neither
// the receive box nor the log grows without end.
TEST_F(TcpPageTest, AFloodingPeerFillsNeitherTheWindowNorTheMemory)
{
    SocketListener listener;
    connectClient(QStringLiteral("127.0.0.1"), listener.port());
    SocketPeer peer = listener.accept();
    std::atomic<bool> flooding {true};
    std::thread sender([&] {
        const QByteArray block(64 * 1024, 'A');
        for (int i = 0; i < 160 && peer.send(block); ++i) { }
        flooding = false;
    });
    qsizetype longestBox = 0;
    qsizetype longestLog = 0;
    bool switched = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            longestBox = std::max(longestBox, ui::editText(recEdit).size());
            longestLog = std::max(longestLog, ui::editText(logEdit).size());
            if (!switched && !ui::editText(recEdit).isEmpty()) {
                binRadio->click(); // the user changes the form while the data pours in
                switched = true;
            }
            return !flooding;
        },
        120000));
    sender.join();
    EXPECT_TRUE(switched);
    EXPECT_TRUE(binRadio->isChecked());
    EXPECT_LE(longestBox, 1000000 + 8192 * 4);
    EXPECT_LE(longestLog, 50000 + 200);
    EXPECT_TRUE(waitUntil([&] { return ui::editText(recEdit).endsWith(QStringLiteral("65,65}")); }));
}

TEST_F(TcpPageTest, ALongLogIsEmptiedBeforeTheNextLine)
{
    ui::setEditText(logEdit, QString(50001, QLatin1Char('x')));
    stopBtn->click();
    EXPECT_TRUE(waitUntil([&] { return logMessages() == QStringList {tcptext::kServerStopped}; }));
    stopBtn->click();
    EXPECT_TRUE(waitUntil([&] { return logMessages().size() == 2; }));
}

// 定时发送: a send repeated as often as asked, counted at the peer; unchecked, the repetitions
// stop, so what the peer reads after a plain send is the next plain send.
TEST_F(TcpPageTest, RepeatedSendsReachThePeerAsOftenAsAsked)
{
    const int port = startServer();
    ASSERT_NE(port, 0);
    SocketPeer& peer = connectPeer(port);
    const QString sent = QStringLiteral("发送成功 [127.0.0.1:%1]").arg(peer.localPort());
    auto* repeat = control<QCheckBox>("TCP_RepeatCheckBox");
    control<QLineEdit>("TCP_RepeatIntervalEdit")->setText(QStringLiteral("5"));
    control<QLineEdit>("TCP_RepeatCountEdit")->setText(QStringLiteral("4"));
    // Reads while the page's timers run.
    const auto receive = [&](qsizetype count) {
        QByteArray got;
        waitUntil([&] {
            got += peer.receive(count - got.size(), 1);
            return got.size() >= count;
        });
        return got;
    };
    repeat->click();
    type(QStringLiteral("41"));
    serverSend->click();
    EXPECT_EQ(receive(4), "AAAA");
    EXPECT_TRUE(waitUntil([&] { return logMessages().count(sent) == 4; }));

    // 0: until stopped.
    control<QLineEdit>("TCP_RepeatCountEdit")->setText(QStringLiteral("0"));
    type(QStringLiteral("42"));
    serverSend->click();
    EXPECT_EQ(receive(3), "BBB");
    repeat->click();
    type(QStringLiteral("43"));
    serverSend->click();
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        got += peer.receive(1, 1);
        return got.endsWith('C');
    }));
    EXPECT_EQ(got.count('B'), got.size() - 1);
    type(QStringLiteral("44"));
    serverSend->click();
    EXPECT_EQ(peer.receive(1), "D");

    // What makes no sense sends nothing.
    repeat->click();
    control<QLineEdit>("TCP_RepeatIntervalEdit")->setText(QStringLiteral("0"));
    const qsizetype lines = logMessages().size();
    serverSend->click();
    // The line of the last send may still come after the refusal's.
    EXPECT_TRUE(waitUntil([&] {
        const QStringList all = logMessages();
        return std::any_of(all.begin() + lines, all.end(),
                           [](const QString& line) { return line.startsWith(QStringLiteral("定时发送的间隔")); });
    }));
}

TEST_F(TcpPageTest, TheLogShowsMillisecondsOnRequestAndIsCleared)
{
    const QRegularExpression milliseconds(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} -> "));
    control<QCheckBox>("TCP_LogMsCheckBox")->click();
    stopBtn->click();
    ASSERT_TRUE(waitUntil([&] { return ui::editText(logEdit).contains(tcptext::kServerStopped); }));
    EXPECT_TRUE(ui::editText(logEdit).contains(milliseconds)) << ui::editText(logEdit).toStdString();
    control<QPushButton>("TCP_LogClearBtn")->click();
    EXPECT_EQ(ui::editText(logEdit), "");
    control<QCheckBox>("TCP_LogMsCheckBox")->click();
    stopBtn->click();
    EXPECT_TRUE(waitUntil([&] { return logMessages() == QStringList {tcptext::kServerStopped}; }));
}

TEST_F(TcpPageTest, ClosingTheWindowClosesItsConnections)
{
    const int port = startServer();
    ASSERT_NE(port, 0);
    SocketPeer& peer = connectPeer(port);
    SocketListener listener;
    connectClient(QStringLiteral("127.0.0.1"), listener.port());
    SocketPeer outside = listener.accept();
    window.reset();
    EXPECT_TRUE(peer.waitForClose());
    EXPECT_TRUE(outside.waitForClose());
}

} // namespace

namespace {

// Picks the file in the file dialog that the next click opens, as a user would.
void answerFileDialog(const QString& path)
{
    QTimer::singleShot(0, [path] {
        testsupport::waitUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
        auto dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

// 自动回复: rules made in the table answer the server's peer once the server's switch is on;
// they go to a file and come back from it.
TEST_F(TcpPageTest, RulesInTheTableAnswerPeersAndGoToAFile)
{
    auto table = control<QTreeWidget>("TCP_ReplyRuleList");
    auto serverSwitch = control<QCheckBox>("TCP_Server_AutoReplyCheckBox");
    auto addBtn = control<QPushButton>("TCP_ReplyAddBtn");
    EXPECT_FALSE(serverSwitch->isChecked());
    EXPECT_FALSE(control<QCheckBox>("TCP_Client_AutoReplyCheckBox")->isChecked());
    const auto choose = [&](int row, int column, int index) {
        auto combo = qobject_cast<QComboBox*>(table->itemWidget(table->topLevelItem(row), column));
        ASSERT_TRUE(combo);
        combo->setCurrentIndex(index);
    };
    // Rule 1: prefix, text; rule 2: regex over hex, answered in hex.
    addBtn->click();
    table->topLevelItem(0)->setText(3, QStringLiteral("PING"));
    table->topLevelItem(0)->setText(4, QStringLiteral("PONG {{COUNTER}}"));
    addBtn->click();
    choose(1, 1, 3);
    choose(1, 2, 1);
    choose(1, 5, 1);
    table->topLevelItem(1)->setText(3, QStringLiteral("^A5(..)"));
    table->topLevelItem(1)->setText(4, QStringLiteral("5A $1"));

    const int port = startServer();
    ASSERT_NE(port, 0);
    SocketPeer& peer = connectPeer(port);
    const QString about = QStringLiteral(" [127.0.0.1:%1]").arg(peer.localPort());
    // Off, the rules answer nothing: the peer's next bytes are the ones the switch allows.
    peer.send("PING");
    ASSERT_TRUE(waitForLog(QStringLiteral("数据到达") + about));
    serverSwitch->click();
    peer.send("PING");
    EXPECT_EQ(peer.receive(6), "PONG 1");
    peer.send(QByteArray("\xA5\x07", 2));
    EXPECT_EQ(peer.receive(2), QByteArray("\x5A\x07", 2));
    EXPECT_TRUE(waitForLog(QStringLiteral("自动回复(规则2): 5A 07") + about));

    // A rule that cannot be used stops the answers, and the log says why.
    table->topLevelItem(1)->setText(3, QStringLiteral("(A5"));
    EXPECT_TRUE(waitUntil([&] {
        return logMessages().constLast().startsWith(
            QStringLiteral("自动回复规则不能使用，未回复: 规则 2: 正则表达式有误"));
    }));
    table->topLevelItem(1)->setText(3, QStringLiteral("^A5(..)"));

    // Saved and loaded through the file dialogs, the rules come back as they were.
    const QString path = testsupport::tempFilePath(QStringLiteral("page-rules.json"));
    answerFileDialog(path);
    control<QPushButton>("TCP_ReplySaveBtn")->click();
    QList<ReplyRule> saved;
    QString error;
    ASSERT_TRUE(replyrules::readFile(path, &saved, &error)) << error.toStdString();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1].match, ReplyMatch::Regex);
    EXPECT_EQ(saved[1].replyForm, DataForm::Hex);
    control<QPushButton>("TCP_ReplyRemoveBtn")->click(); // the current row: the last added
    control<QPushButton>("TCP_ReplyRemoveBtn")->click();
    EXPECT_EQ(table->topLevelItemCount(), 0);
    answerFileDialog(path);
    control<QPushButton>("TCP_ReplyLoadBtn")->click();
    ASSERT_EQ(table->topLevelItemCount(), 2);
    EXPECT_EQ(table->topLevelItem(1)->text(4), QStringLiteral("5A $1"));
    // Loaded rules are new rules: their counters start again.
    peer.send("PING");
    EXPECT_EQ(peer.receive(6), "PONG 1");
}
