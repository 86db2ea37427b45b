#pragma once

#include "tcp/data_box.h"
#include "tcp/host_lookup.h"
#include "tcp/repeat_schedule.h"
#include "tcp/reply_rules.h"
#include "tcp/tcp_session.h"
#include "tcp/udp_session.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The controls of the "TCP调试" page, bound once when the page is built.
struct TcpControls {
    QPlainTextEdit* sendData = nullptr;
    QPlainTextEdit* recData = nullptr;
    QPlainTextEdit* log = nullptr;
    QRadioButton* textRadio = nullptr;
    QRadioButton* hexRadio = nullptr;
    QRadioButton* binRadio = nullptr;
    QRadioButton* escapeRadio = nullptr;
    QLineEdit* charset = nullptr;
    QLineEdit* clientAddress = nullptr;
    QLineEdit* clientPort = nullptr;
    QComboBox* clientList = nullptr;
    QPushButton* connectButton = nullptr;
    QPushButton* disconnectButton = nullptr;
    QPushButton* clientSendButton = nullptr;
    QLineEdit* serverPort = nullptr;
    QComboBox* serverList = nullptr;
    QPushButton* serverSendButton = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QCheckBox* repeat = nullptr;
    QLineEdit* repeatInterval = nullptr;
    QLineEdit* repeatCount = nullptr;
    QWidget* repeatLabel = nullptr;
    QCheckBox* logMilliseconds = nullptr;
    QPushButton* saveLogButton = nullptr;
    QPushButton* clearLogButton = nullptr;
    QComboBox* protocol = nullptr;
    QWidget* protocolLabel = nullptr;
    QCheckBox* tls = nullptr;
    QCheckBox* tlsIgnore = nullptr;
    QTreeWidget* replyRules = nullptr;
    QPushButton* addRuleButton = nullptr;
    QPushButton* removeRuleButton = nullptr;
    QPushButton* loadRulesButton = nullptr;
    QPushButton* saveRulesButton = nullptr;
    QCheckBox* clientAutoReply = nullptr;
    QCheckBox* serverAutoReply = nullptr;
};

// The "TCP调试" page: talks to peers as a client and as a server through the TCP session, or,
// with "UDP" chosen as the protocol, through the page's UDP session: its server side is bound on
// the port and sends to the last sender or to an address typed into its list, its client side
// sends to the targets that 连接 adds to its list.
//
// The page tells the session the chosen form and charset as they change, and shows what the
// session's signals bring: log lines, received data, peers that come and go. Everything here
// runs on the GUI thread; the session's workers never touch a widget.
class TcpPage : public QObject {
    Q_OBJECT
public:
    TcpPage(QWidget* page, TcpSession& session);
    // Closes every connection, so no event is left for a page that is gone.
    ~TcpPage() override;

private:
    void connectClicked();
    void disconnectClicked();
    void sendClicked(TcpSide side);
    // One send of the bytes to the peer (UDP: to the target, "address:port", when it is not
    // empty), with the log line of a refusal; false when the peer takes no more.
    bool sendNow(const TcpPeer& peer, const QString& udpTarget, const QByteArray& bytes);
    bool udpMode() const;
    void protocolChanged();
    void addUdpTarget(const QString& address, int port);
    void showSenders(TcpSide side, const QStringList& senders);
    void appendLog(const QString& message);
    // 定时发送: the side's next repeated send.
    void repeatTick(TcpSide side);
    void stopRepeat(TcpSide side);
    void startClicked();
    void stopClicked();
    void ConvertDataForm();
    void saveLogClicked();

    // 自动回复: the table of rules, one row each, and the switch of each side.
    void addRuleRow(const ReplyRule& rule);
    QList<ReplyRule> tableRules() const;
    void setTableRules(const QList<ReplyRule>& rules);
    // Makes the table's rules ready and hands them to the sides switched on; rules that cannot
    // be used answer nothing, and the log says why (once for each reason).
    void applyRules();
    void loadRulesClicked();
    void saveRulesClicked();

    void showLogLines(const QStringList& lines, bool clearFirst);
    void showReceived(const QList<TcpReceivedPiece>& pieces);
    void addPeer(const TcpPeer& peer, const QString& text);
    void removePeer(const TcpPeer& peer);

    // The form whose radio is checked, tested in the order text, hex, list, escaped.
    std::optional<DataForm> checkedForm() const;
    QComboBox* listOf(TcpSide side) const;
    // The peer of the list's selected entry; a null peer when none is selected.
    TcpPeer selectedPeer(TcpSide side) const;
    void clearServerList();
    void clearReceiveBox();

    TcpSession& m_session;
    UdpSession m_udp;
    TcpControls m_c;
    HostLookup m_lookup {this};
    DataForm m_currentForm = DataForm::Hex;
    DataBox m_sendBox;
    DataBox m_recBox;
    QString m_rulesError; // the last reason the table's rules could not be used, as logged
    bool m_fillingRules = false; // the table is being filled: its changes are not edits

    // The repeated sends of one side: the bytes and the peer of the 发送 that started them.
    struct Repeating {
        QTimer* timer = nullptr;
        std::optional<RepeatSchedule> schedule;
        TcpPeer peer;
        QString udpTarget;
        QByteArray bytes;
    };
    Repeating m_repeating[2];
    Repeating& repeatingOf(TcpSide side) { return m_repeating[side == TcpSide::Client ? 0 : 1]; }
};
