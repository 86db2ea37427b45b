/*
 * Drives the page's UDP mode and its TLS client switches through the window's own controls, as a
 * user would, and checks the results in the log, the receive box and the peers on the other side.
 * The fixture finds each control by object name once per test, and `startServer` binds the page's
 * server on a free port. Helpers from the support code stand in for the outside world: `UdpPeer`
 * sends and reads datagrams, and `TlsServer` answers with a self-signed certificate.
 */
#include "gui/common/edit_text.h"

#include "support/socket_peer.h"
#include "support/test_support.h"
#include "support/tls_peer.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

using testsupport::UdpPeer;
using testsupport::waitUntil;

// The "TCP调试" page with UDP chosen as its protocol, and its TLS switches.
class UdpPageTest : public testsupport::WindowTest {
protected:
    // Shows the page at outer tab 1 before its controls are looked up, so every test starts on
    // that page.
    void SetUp() override
    {
        WindowTest::SetUp();
        window->outerTabs()->setCurrentIndex(1);
        protocol = control<QComboBox>("TCP_ProtocolCombox");
        tls = control<QCheckBox>("TCP_TlsCheckBox");
        tlsIgnore = control<QCheckBox>("TCP_TlsIgnoreCheckBox");
        sendEdit = control<QPlainTextEdit>("TCP_SendDataEdit");
        recEdit = control<QPlainTextEdit>("TCP_RecDataEdit");
        logEdit = control<QPlainTextEdit>("TCP_LogEdit");
        serverPort = control<QLineEdit>("Tcp_Server_Listen_Port_Edit");
        serverList = control<QComboBox>("TCP_Server_UserListCombox");
        clientList = control<QComboBox>("TCP_Client_UserListCombox");
        clientAddress = control<QLineEdit>("TCP_Client_ConnectAddressEdit");
        clientPort = control<QLineEdit>("TCP_Client_ConnectPortEdit");
        startBtn = control<QPushButton>("按钮3");
        serverSend = control<QPushButton>("TCP_Server_SendBtn");
        clientSend = control<QPushButton>("TCP_Client_SendBtn");
        connectBtn = control<QPushButton>("Tcp_Client_ConnectBtn");
        disconnectBtn = control<QPushButton>("TCP_Client_DisconectBtn");
    }

    // Matches anywhere in the whole log text, so time stamps and line breaks never get in the way.
    bool logHas(const QString& text) const { return ui::editText(logEdit).contains(text); }
    // Records its own failure, with the expected text and the full log, and still returns the
    // result so a caller can stop or go on.
    bool waitForLog(const QString& text)
    {
        const bool found = waitUntil([&] { return logHas(text); });
        EXPECT_TRUE(found) << text.toStdString() << "\n" << ui::editText(logEdit).toStdString();
        return found;
    }

    // Binds the page's UDP server on a free port, as a user would.
    int startServer()
    {
        // `startOnFreePort` calls this with candidate ports; a true result means the port was
        // taken by the page's server.
        return testsupport::startOnFreePort([&](int port) {
            serverPort->setText(QString::number(port));
            startBtn->click();
            // The line with this prefix names the port whatever the outcome, so the wait ends on
            // failure too; only a following "成功!" counts as bound.
            const QString done = QStringLiteral("UDP服务端绑定端口 %1 ").arg(port);
            waitUntil([&] { return logHas(done); });
            return logHas(done + QStringLiteral("成功!"));
        });
    }

    void type(const QString& text) { ui::setEditText(sendEdit, text); }

    QComboBox* protocol = nullptr;
    QCheckBox* tls = nullptr;
    QCheckBox* tlsIgnore = nullptr;
    QPlainTextEdit* sendEdit = nullptr;
    QPlainTextEdit* recEdit = nullptr;
    QPlainTextEdit* logEdit = nullptr;
    QLineEdit* serverPort = nullptr;
    QComboBox* serverList = nullptr;
    QComboBox* clientList = nullptr;
    QLineEdit* clientAddress = nullptr;
    QLineEdit* clientPort = nullptr;
    QPushButton* startBtn = nullptr;
    QPushButton* serverSend = nullptr;
    QPushButton* clientSend = nullptr;
    QPushButton* connectBtn = nullptr;
    QPushButton* disconnectBtn = nullptr;
};

TEST_F(UdpPageTest, TheServerListsSendersAndAnswersTheLastOrATypedAddress)
{
    // Index 1 is UDP, which the assertion below checks before anything depends on it.
    protocol->setCurrentIndex(1);
    ASSERT_EQ(protocol->currentText(), QStringLiteral("UDP"));
    const int port = startServer();
    ASSERT_NE(port, 0);

    UdpPeer first;
    UdpPeer second;
    first.sendTo(port, "PING");
    EXPECT_TRUE(waitForLog(QStringLiteral("数据到达 4 字节 [127.0.0.1:%1]").arg(first.port())));
    // In hex form each byte shows as two digits and a space: "PING" gives "50 49 4E 47 ".
    EXPECT_TRUE(waitUntil([&] { return ui::editText(recEdit) == QStringLiteral("50 49 4E 47 "); }))
        << ui::editText(recEdit).toStdString();
    second.sendTo(port, "HI");
    // Each new sender address adds an entry, and the newest one becomes the current entry.
    ASSERT_TRUE(waitUntil([&] { return serverList->count() == 2; }));
    EXPECT_EQ(serverList->currentText(), QStringLiteral("127.0.0.1:%1").arg(second.port()));

    // 发送 goes to the last sender, from the bound port.
    type(QStringLiteral("41 42"));
    serverSend->click();
    // `from` gets the source port of the answer; it must equal the bound port, so the reply left
    // through the server's own socket.
    int from = 0;
    EXPECT_EQ(second.receive(&from), QByteArray("AB"));
    EXPECT_EQ(from, port);
    // An address typed into the list is sent to instead.
    serverList->setEditText(QStringLiteral("127.0.0.1:%1").arg(first.port()));
    serverSend->click();
    EXPECT_EQ(first.receive(), QByteArray("AB"));

    // A datagram past the limit is refused with its reason, and nothing leaves.
    control<QRadioButton>("TCP_TextRadio")->click();
    // In text form 65508 'x' characters are 65508 bytes, one over the 65507 limit named in the log
    // line.
    type(QString(65508, QLatin1Char('x')));
    serverSend->click();
    EXPECT_TRUE(waitForLog(QStringLiteral("数据长度 65508 字节，超过 UDP 数据报的上限 65507 字节，未发送")));
    // A short wait that brings no datagram shows that the refused send put nothing on the wire.
    EXPECT_TRUE(first.receive(nullptr, 200).isEmpty());
}

TEST_F(UdpPageTest, TheClientSendsToItsTargetsAndShowsAnswers)
{
    protocol->setCurrentIndex(1);
    UdpPeer peer;
    clientAddress->setText(QStringLiteral("127.0.0.1"));
    clientPort->setText(QString::number(peer.port()));
    connectBtn->click();
    ASSERT_TRUE(waitUntil([&] { return clientList->count() == 1; }));
    EXPECT_EQ(clientList->currentText(), QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    type(QStringLiteral("01 02"));
    clientSend->click();
    int from = 0;
    // The peer answers to the port the client sent from, which is the client socket's own port.
    EXPECT_EQ(peer.receive(&from), QByteArray("\x01\x02", 2));
    peer.sendTo(from, "OK");
    EXPECT_TRUE(waitForLog(QStringLiteral("数据到达 2 字节 [127.0.0.1:%1]").arg(peer.port())));
    EXPECT_TRUE(waitUntil([&] { return ui::editText(recEdit) == QStringLiteral("4F 4B "); }));

    // 断开 takes the target away, and the last one the socket with it.
    disconnectBtn->click();
    // Checked at once, without a wait: the entry goes away synchronously with the click.
    EXPECT_EQ(clientList->count(), 0);
    EXPECT_TRUE(waitForLog(QStringLiteral("UDP客户端已关闭!")));
}

TEST_F(UdpPageTest, TheSwitchesTakeTheMouseAndTlsIsTheClientsOverTcp)
{
    // The centre of each switch must hit the switch or one of its children, so nothing on top of
    // it swallows the click.
    for (QWidget* c : {static_cast<QWidget*>(protocol), static_cast<QWidget*>(tls), static_cast<QWidget*>(tlsIgnore)}) {
        const QPoint centre = window->mapFromGlobal(c->mapToGlobal(c->rect().center()));
        QWidget* hit = window->childAt(centre);
        EXPECT_TRUE(hit == c || c->isAncestorOf(hit)) << c->objectName().toStdString();
    }
    EXPECT_EQ(protocol->currentText(), QStringLiteral("TCP"));
    EXPECT_TRUE(tls->isEnabled());
    EXPECT_TRUE(tlsIgnore->isEnabled());
    tls->click();
    // UDP disables both TLS boxes even with TLS checked; going back to TCP enables them again.
    protocol->setCurrentIndex(1);
    EXPECT_FALSE(tls->isEnabled());
    EXPECT_FALSE(tlsIgnore->isEnabled());
    protocol->setCurrentIndex(0);
    EXPECT_TRUE(tlsIgnore->isEnabled());

    // Against a server with a self-signed certificate: refused, then taken with 忽略证书错误.
    testsupport::Certificate certificate;
    ASSERT_TRUE(certificate.ok());
    // A new server each round; the refused round skips the data exchange through `continue`.
    for (const bool ignore : {false, true}) {
        testsupport::TlsServer server(certificate);
        ASSERT_NE(server.port(), 0);
        // `click` toggles, so it is used only when the box differs from the wanted state.
        if (tlsIgnore->isChecked() != ignore)
            tlsIgnore->click();
        clientAddress->setText(QStringLiteral("localhost"));
        clientPort->setText(QString::number(server.port()));
        connectBtn->click();
        const QString address = QStringLiteral(" [127.0.0.1:%1]").arg(server.port());
        if (!ignore) {
            // The connect used "localhost", but the log names the resolved address; `waitForLog`
            // records its own failure here.
            waitForLog(QStringLiteral("连接失败: 证书验证失败: self-signed certificate") + address);
            EXPECT_EQ(clientList->count(), 0);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return clientList->count() == 1; })) << ui::editText(logEdit).toStdString();
        EXPECT_TRUE(logHas(QStringLiteral("证书主题: CN = localhost") + address));
        EXPECT_TRUE(logHas(QStringLiteral("证书验证失败(已忽略): self-signed certificate") + address));
        type(QStringLiteral("68 69 0A"));
        clientSend->click();
        // "77 65 6C 63" is the hex of the first four bytes of "welcome", read through the accepted
        // connection.
        server.write("welcome\n");
        EXPECT_TRUE(waitUntil([&] { return ui::editText(recEdit).contains(QStringLiteral("77 65 6C 63")); }));
        disconnectBtn->click();
        // The server must have read the "hi" sent before the disconnect.
        EXPECT_TRUE(server.waitFor(QRegularExpression(QStringLiteral("hi"))));
    }
}

} // namespace
