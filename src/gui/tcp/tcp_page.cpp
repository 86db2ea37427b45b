/*
 * Binds the TCP/UDP page's controls by their object names and joins them to two sessions:
 * m_session speaks TCP and m_udp speaks UDP, and the protocol combo decides which one the shared
 * buttons, lists and log drive. Session signals come back as log lines, received pieces and peers
 * or senders. These are written into the log box, the receive box and the two combo lists, where
 * each listed connection keeps its handle and serial as item data. A send turns the send box into
 * bytes, then sends once or, through a per-side single-shot timer, on a schedule. The auto-reply
 * table is compiled into one rule set that both sessions share, and PageState saves and restores
 * the controls and rules under the key "tcp".
 */
#include "gui/tcp/tcp_page.h"

#include "gui/common/control_binder.h"
#include "gui/common/edit_text.h"
#include "gui/common/page_state.h"
#include "tcp/tcp_texts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// Object names the window layout gives the controls; bindControls looks each one up, and PageState
// keeps several of them under the same names, so a rename must be made in both places.
constexpr char kTcpSendDataEdit[] = "TCP_SendDataEdit";
constexpr char kTcpRecDataEdit[] = "TCP_RecDataEdit";
constexpr char kTcpLogEdit[] = "TCP_LogEdit";
constexpr char kTcpTextRadio[] = "TCP_TextRadio";
constexpr char kTcpHexRadio[] = "TCP_HexRadio";
constexpr char kTcpBinRadio[] = "TCP_BinRadio";
constexpr char kTcpEscapeRadio[] = "TCP_EscapeRadio";
constexpr char kTcpEncodeEdit[] = "Tcp_EncodeEdit";
constexpr char kTcpClientConnectAddressEdit[] = "TCP_Client_ConnectAddressEdit";
constexpr char kTcpClientConnectPortEdit[] = "TCP_Client_ConnectPortEdit";
constexpr char kTcpClientUserListCombox[] = "TCP_Client_UserListCombox";
constexpr char kTcpClientConnectBtn[] = "Tcp_Client_ConnectBtn";
constexpr char kTcpClientDisconectBtn[] = "TCP_Client_DisconectBtn";
constexpr char kTcpClientSendBtn[] = "TCP_Client_SendBtn";
constexpr char kTcpServerListenPortEdit[] = "Tcp_Server_Listen_Port_Edit";
constexpr char kTcpServerUserListCombox[] = "TCP_Server_UserListCombox";
constexpr char kTcpServerSendBtn[] = "TCP_Server_SendBtn";
constexpr char kTcpServerStartBtn[] = "按钮3";
constexpr char kTcpServerStopBtn[] = "按钮4";
constexpr char kTcpRepeatCheckBox[] = "TCP_RepeatCheckBox";
constexpr char kTcpRepeatIntervalEdit[] = "TCP_RepeatIntervalEdit";
constexpr char kTcpRepeatIntervalLabel[] = "TCP_RepeatIntervalLabel";
constexpr char kTcpRepeatCountEdit[] = "TCP_RepeatCountEdit";
constexpr char kTcpLogMsCheckBox[] = "TCP_LogMsCheckBox";
constexpr char kTcpLogSaveBtn[] = "TCP_LogSaveBtn";
constexpr char kTcpLogClearBtn[] = "TCP_LogClearBtn";
constexpr char kTcpProtocolCombox[] = "TCP_ProtocolCombox";
constexpr char kTcpProtocolLabel[] = "TCP_ProtocolLabel";
constexpr char kTcpTlsCheckBox[] = "TCP_TlsCheckBox";
constexpr char kTcpTlsIgnoreCheckBox[] = "TCP_TlsIgnoreCheckBox";

// The protocol combo's entries.
constexpr int kProtocolUdp = 1;
// Names of the auto-reply table, its buttons and the two per-side auto-reply switches.
constexpr char kTcpReplyRuleList[] = "TCP_ReplyRuleList";
constexpr char kTcpReplyAddBtn[] = "TCP_ReplyAddBtn";
constexpr char kTcpReplyRemoveBtn[] = "TCP_ReplyRemoveBtn";
constexpr char kTcpReplyLoadBtn[] = "TCP_ReplyLoadBtn";
constexpr char kTcpReplySaveBtn[] = "TCP_ReplySaveBtn";
constexpr char kTcpClientAutoReplyCheckBox[] = "TCP_Client_AutoReplyCheckBox";
constexpr char kTcpServerAutoReplyCheckBox[] = "TCP_Server_AutoReplyCheckBox";

// The columns of the rules table.
enum RuleColumn { kEnabledColumn, kMatchColumn, kFormColumn, kPatternColumn, kReplyColumn, kReplyFormColumn };
// The choices of the match and form columns, in the order of ReplyMatch and of kRuleForms.
const QStringList kMatchNames
    = {QStringLiteral("精确"), QStringLiteral("前缀"), QStringLiteral("包含"), QStringLiteral("正则")};
// Index 0 is text and 1 is hex in both kFormNames and kRuleForms, so a combo's index can be used
// directly as an index into kRuleForms; tableRules clamps it to 1.
const QStringList kFormNames = {QStringLiteral("文本"), QStringLiteral("十六进制")};
constexpr DataForm kRuleForms[] = {DataForm::Text, DataForm::Hex};

// The serial of an entry's connection, beside the handle its item data holds.
constexpr int kSerialRole = Qt::UserRole + 1;

// The length of a box's text as editText gives it (every line break counts as CR LF).
qsizetype textLength(const QPlainTextEdit* edit)
{
    // characterCount includes the document's closing paragraph separator, hence the first minus
    // one; each of the blockCount-1 line breaks counts once there but twice as CR LF. For example,
    // "ab\ncd" gives 6 - 1 + 2 - 1 = 6, the length of "ab\r\ncd".
    const QTextDocument* document = edit->document();
    return document->characterCount() - 1 + document->blockCount() - 1;
}

// Looks up every field of TcpControls through one ControlBinder on the page; the rest of the class
// reaches controls only through the result.
TcpControls bindControls(QWidget* page)
{
    ui::ControlBinder binder(page);
    TcpControls c;
    c.sendData = binder.bind<QPlainTextEdit>(kTcpSendDataEdit);
    c.recData = binder.bind<QPlainTextEdit>(kTcpRecDataEdit);
    c.log = binder.bind<QPlainTextEdit>(kTcpLogEdit);
    c.textRadio = binder.bind<QRadioButton>(kTcpTextRadio);
    c.hexRadio = binder.bind<QRadioButton>(kTcpHexRadio);
    c.binRadio = binder.bind<QRadioButton>(kTcpBinRadio);
    c.escapeRadio = binder.bind<QRadioButton>(kTcpEscapeRadio);
    c.charset = binder.bind<QLineEdit>(kTcpEncodeEdit);
    c.clientAddress = binder.bind<QLineEdit>(kTcpClientConnectAddressEdit);
    c.clientPort = binder.bind<QLineEdit>(kTcpClientConnectPortEdit);
    c.clientList = binder.bind<QComboBox>(kTcpClientUserListCombox);
    c.connectButton = binder.bind<QPushButton>(kTcpClientConnectBtn);
    c.disconnectButton = binder.bind<QPushButton>(kTcpClientDisconectBtn);
    c.clientSendButton = binder.bind<QPushButton>(kTcpClientSendBtn);
    c.serverPort = binder.bind<QLineEdit>(kTcpServerListenPortEdit);
    c.serverList = binder.bind<QComboBox>(kTcpServerUserListCombox);
    c.serverSendButton = binder.bind<QPushButton>(kTcpServerSendBtn);
    c.startButton = binder.bind<QPushButton>(kTcpServerStartBtn);
    c.stopButton = binder.bind<QPushButton>(kTcpServerStopBtn);
    c.repeat = binder.bind<QCheckBox>(kTcpRepeatCheckBox);
    c.repeatInterval = binder.bind<QLineEdit>(kTcpRepeatIntervalEdit);
    c.repeatLabel = binder.bind<QWidget>(kTcpRepeatIntervalLabel);
    c.repeatCount = binder.bind<QLineEdit>(kTcpRepeatCountEdit);
    c.logMilliseconds = binder.bind<QCheckBox>(kTcpLogMsCheckBox);
    c.saveLogButton = binder.bind<QPushButton>(kTcpLogSaveBtn);
    c.clearLogButton = binder.bind<QPushButton>(kTcpLogClearBtn);
    c.protocol = binder.bind<QComboBox>(kTcpProtocolCombox);
    c.protocolLabel = binder.bind<QWidget>(kTcpProtocolLabel);
    c.tls = binder.bind<QCheckBox>(kTcpTlsCheckBox);
    c.tlsIgnore = binder.bind<QCheckBox>(kTcpTlsIgnoreCheckBox);
    c.replyRules = binder.bind<QTreeWidget>(kTcpReplyRuleList);
    c.addRuleButton = binder.bind<QPushButton>(kTcpReplyAddBtn);
    c.removeRuleButton = binder.bind<QPushButton>(kTcpReplyRemoveBtn);
    c.loadRulesButton = binder.bind<QPushButton>(kTcpReplyLoadBtn);
    c.saveRulesButton = binder.bind<QPushButton>(kTcpReplySaveBtn);
    c.clientAutoReply = binder.bind<QCheckBox>(kTcpClientAutoReplyCheckBox);
    c.serverAutoReply = binder.bind<QCheckBox>(kTcpServerAutoReplyCheckBox);
    return c;
}

} // namespace

TcpPage::TcpPage(QWidget* page, TcpSession& session)
    : QObject(page)
    , m_session(session)
    , m_c(bindControls(page))
{
    // The session is opened before its data form, charset and timestamp switch are set from the
    // controls as the layout shows them.
    m_session.Open(1024, 100);
    // This is set again at the end of the constructor, after restore may have checked another
    // radio.
    m_session.setDataForm(checkedForm());
    m_session.setCharset(m_c.charset->text());
    m_session.setMilliseconds(m_c.logMilliseconds->isChecked());
    connect(&m_session, &TcpSession::logLines, this, &TcpPage::showLogLines);
    connect(&m_session, &TcpSession::received, this, &TcpPage::showReceived);
    connect(&m_session, &TcpSession::peerAdded, this, &TcpPage::addPeer);
    connect(&m_session, &TcpSession::peerRemoved, this, &TcpPage::removePeer);
    // A charset change reaches both sessions and recompiles the rules, because text patterns and
    // replies become bytes in that charset.
    connect(m_c.charset, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_session.setCharset(text);
        m_udp.setCharset(text);
        applyRules(); // text patterns and replies are bytes in the charset
    });
    // The UDP session starts with the same form, charset and timestamp setting as the TCP one.
    m_udp.setDataForm(checkedForm());
    m_udp.setCharset(m_c.charset->text());
    m_udp.setMilliseconds(m_c.logMilliseconds->isChecked());
    connect(&m_udp, &UdpSession::logLines, this, &TcpPage::showLogLines);
    connect(&m_udp, &UdpSession::received, this, &TcpPage::showReceived);
    connect(&m_udp, &UdpSession::sendersChanged, this, &TcpPage::showSenders);

    // The protocol and TLS switches sit on the strip of the client/server tab control.
    for (QWidget* control : {static_cast<QWidget*>(m_c.protocol), m_c.protocolLabel, static_cast<QWidget*>(m_c.tls),
                             static_cast<QWidget*>(m_c.tlsIgnore)})
        control->raise();
    m_c.protocol->setToolTip(
        QStringLiteral("UDP: 服务端绑定端口，收到的数据报记下来源地址，发送给最后的来源或在列表中输入的"
                       "地址；客户端“连接”把目标地址加入列表"));
    m_c.tls->setToolTip(QStringLiteral("客户端经 TLS 连接，以系统信任的证书和连接地址验证对方证书"));
    m_c.tlsIgnore->setToolTip(QStringLiteral("与“TLS”一同使用：证书无法验证时只记入日志，仍然连接"));
    // The index is set before the connect below, so this does not run protocolChanged; a protocol
    // restored later by PageState does run it.
    m_c.protocol->setCurrentIndex(0); // TCP, as the page always spoke
    connect(m_c.protocol, &QComboBox::currentIndexChanged, this, [this] { protocolChanged(); });

    // The form radios and the charset box sit on the strip of the data boxes' tab control,
    // which is made after them and would otherwise take their clicks.
    for (QWidget* control :
         {static_cast<QWidget*>(m_c.textRadio), static_cast<QWidget*>(m_c.charset), static_cast<QWidget*>(m_c.hexRadio),
          static_cast<QWidget*>(m_c.binRadio), static_cast<QWidget*>(m_c.escapeRadio),
          static_cast<QWidget*>(m_c.repeat), static_cast<QWidget*>(m_c.repeatInterval), m_c.repeatLabel,
          static_cast<QWidget*>(m_c.repeatCount)})
        control->raise();
    // Each side owns its own single-shot timer. repeatTick starts it again after every send, so
    // each delay comes from the schedule's msUntilDue rather than from a fixed interval.
    for (Repeating& r : m_repeating) {
        r.timer = new QTimer(this);
        r.timer->setSingleShot(true);
    }
    connect(repeatingOf(TcpSide::Client).timer, &QTimer::timeout, this, [this] { repeatTick(TcpSide::Client); });
    connect(repeatingOf(TcpSide::Server).timer, &QTimer::timeout, this, [this] { repeatTick(TcpSide::Server); });
    // Unchecked, 定时发送 stops the repetitions of both sides.
    connect(m_c.repeat, &QAbstractButton::toggled, this, [this](bool on) {
        // Only unchecking has an effect; checking just makes the next send repeat.
        if (!on) {
            stopRepeat(TcpSide::Client);
            stopRepeat(TcpSide::Server);
        }
    });

    // The log's controls sit on the strip of the log's tab control.
    for (QWidget* control : {static_cast<QWidget*>(m_c.logMilliseconds), static_cast<QWidget*>(m_c.saveLogButton),
                             static_cast<QWidget*>(m_c.clearLogButton)})
        control->raise();
    // The timestamp switch applies to both sessions, whichever protocol is active.
    connect(m_c.logMilliseconds, &QAbstractButton::toggled, this, [this](bool on) {
        m_session.setMilliseconds(on);
        m_udp.setMilliseconds(on);
    });
    connect(m_c.saveLogButton, &QAbstractButton::clicked, this, [this] { saveLogClicked(); });
    // Clearing empties the box only; the sessions are not told.
    connect(m_c.clearLogButton, &QAbstractButton::clicked, this, [this] { ui::setEditText(m_c.log, QString()); });
    connect(m_c.connectButton, &QAbstractButton::clicked, this, [this] { connectClicked(); });
    connect(m_c.disconnectButton, &QAbstractButton::clicked, this, [this] { disconnectClicked(); });
    connect(m_c.clientSendButton, &QAbstractButton::clicked, this, [this] { sendClicked(TcpSide::Client); });
    connect(m_c.serverSendButton, &QAbstractButton::clicked, this, [this] { sendClicked(TcpSide::Server); });
    connect(m_c.startButton, &QAbstractButton::clicked, this, [this] { startClicked(); });
    connect(m_c.stopButton, &QAbstractButton::clicked, this, [this] { stopClicked(); });
    // Conversion hangs on clicked rather than toggled, so a radio checked in code (for example by
    // restore) converts nothing and does not change m_currentForm.
    for (QRadioButton* radio : {m_c.textRadio, m_c.hexRadio, m_c.binRadio, m_c.escapeRadio})
        connect(radio, &QAbstractButton::clicked, this, [this] { ConvertDataForm(); });

    // Rule cells are edited by double click, the edit key or a click on a selected cell; the match
    // and form columns are combo widgets set by addRuleRow.
    QTreeWidget* table = m_c.replyRules;
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::SelectedClicked);
    table->setColumnWidth(kEnabledColumn, 40);
    table->setColumnWidth(kMatchColumn, 72);
    table->setColumnWidth(kFormColumn, 84);
    table->setColumnWidth(kPatternColumn, 230);
    table->setColumnWidth(kReplyColumn, 240);
    // Any item edit (the enabled check, the pattern or the reply text) recompiles the rules;
    // applyRules ignores it while rows are being filled.
    connect(table, &QTreeWidget::itemChanged, this, [this] { applyRules(); });
    // applyRules is called here directly, because addRuleRow keeps m_fillingRules set while it
    // builds the row, and the row's item signals are ignored during that time.
    connect(m_c.addRuleButton, &QAbstractButton::clicked, this, [this] {
        addRuleRow(ReplyRule());
        m_c.replyRules->setCurrentItem(m_c.replyRules->topLevelItem(m_c.replyRules->topLevelItemCount() - 1));
        applyRules();
    });
    connect(m_c.removeRuleButton, &QAbstractButton::clicked, this, [this] {
        // With no current item, this deletes a null pointer, which does nothing, and the rules are
        // recompiled unchanged.
        delete m_c.replyRules->currentItem();
        applyRules();
    });
    connect(m_c.loadRulesButton, &QAbstractButton::clicked, this, [this] { loadRulesClicked(); });
    connect(m_c.saveRulesButton, &QAbstractButton::clicked, this, [this] { saveRulesClicked(); });
    connect(m_c.clientAutoReply, &QAbstractButton::toggled, this, [this] { applyRules(); });
    connect(m_c.serverAutoReply, &QAbstractButton::toggled, this, [this] { applyRules(); });

    // The protocol, addresses, ports, the data form and its charset, the repetition, TLS and the
    // auto-reply rules and switches, as last left.
    auto state = new ui::PageState(page, QStringLiteral("tcp"));
    // These controls are kept by object name; the reply table is kept separately below as JSON
    // text.
    state->keep({kTcpProtocolCombox, kTcpClientConnectAddressEdit, kTcpClientConnectPortEdit, kTcpServerListenPortEdit,
                 kTcpTextRadio, kTcpHexRadio, kTcpBinRadio, kTcpEscapeRadio, kTcpEncodeEdit, kTcpRepeatIntervalEdit,
                 kTcpRepeatCountEdit, kTcpLogMsCheckBox, kTcpTlsCheckBox, kTcpTlsIgnoreCheckBox,
                 kTcpClientAutoReplyCheckBox, kTcpServerAutoReplyCheckBox});
    // The auto-reply rules, in the form of their file.
    state->keepValue(
        QString::fromUtf8(kTcpReplyRuleList),
        [this] { return QVariant(QString::fromUtf8(replyrules::toJson(tableRules()))); },
        [this](const QVariant& value) {
            // Restoring parses the saved JSON; if parsing fails, the table stays as it was and the
            // error is dropped.
            QList<ReplyRule> rules;
            QString error;
            if (replyrules::parse(value.toString().toUtf8(), &rules, &error))
                setTableRules(rules);
        });
    // Edits and removals mark the page state as changed so that it gets saved.
    connect(m_c.replyRules, &QTreeWidget::itemChanged, state, &ui::PageState::changed);
    connect(m_c.removeRuleButton, &QAbstractButton::clicked, state, &ui::PageState::changed);
    // Restoring can switch the protocol, which runs protocolChanged through its connection, and
    // can refill the rules, which recompiles them through setTableRules.
    state->restore();
    // The TCP session is told the restored radio's form, because checking a radio in code does not
    // emit clicked.
    m_session.setDataForm(checkedForm());
}

// The timers stop first, so that no repeatTick sends while the sessions close. The UDP session is
// disconnected from the page before it closes, so nothing it emits while closing reaches a page
// that is being destroyed.
TcpPage::~TcpPage()
{
    for (Repeating& r : m_repeating)
        r.timer->stop();
    m_session.Close();
    m_udp.disconnect(this);
    m_udp.Close(TcpSide::Client, false);
    m_udp.Close(TcpSide::Server, false);
}

// The combo's index decides the protocol; every index other than kProtocolUdp means TCP.
bool TcpPage::udpMode() const
{
    return m_c.protocol->currentIndex() == kProtocolUdp;
}

// A page message goes to the log of the protocol that is active now.
void TcpPage::appendLog(const QString& message)
{
    if (udpMode())
        m_udp.AppendLog(message);
    else
        m_session.AppendTcpLog(message);
}

// Pending repetitions of both sides are dropped, because their peers or targets belong to the
// protocol being left.
void TcpPage::protocolChanged()
{
    const bool udp = udpMode();
    stopRepeat(TcpSide::Client);
    stopRepeat(TcpSide::Server);
    // The two protocols share the page's lists and buttons: the other one's connections end.
    if (udp) {
        if (m_session.IsServerRunning())
            m_session.StopServer();
        // A TcpPeer is rebuilt from each client entry's item data (the handle in the default role,
        // the serial in kSerialRole) so that each listed connection can be disconnected.
        for (int i = 0; i < m_c.clientList->count(); ++i) {
            TcpPeer peer;
            peer.side = TcpSide::Client;
            peer.handle = quintptr(m_c.clientList->itemData(i).toULongLong());
            peer.serial = m_c.clientList->itemData(i, kSerialRole).toULongLong();
            m_session.Disconnect(peer);
        }
    } else {
        m_udp.Close(TcpSide::Client);
        m_udp.Close(TcpSide::Server);
    }
    // Both lists are emptied whichever way the switch went; TCP entries carry handles, while UDP
    // entries are plain address text.
    m_c.clientList->clear();
    m_c.serverList->clear();
    // A UDP server sends to the last sender, or to an address typed into its list.
    m_c.serverList->setEditable(udp);
    // TLS is the TCP client's.
    m_c.tls->setEnabled(!udp);
    m_c.tlsIgnore->setEnabled(!udp);
}

void TcpPage::showSenders(TcpSide side, const QStringList& senders)
{
    // The client's list holds the targets 连接 added; who answers is in the log.
    if (side != TcpSide::Server || !udpMode())
        return;
    QComboBox* list = m_c.serverList;
    const QString typed = list->currentText();
    const bool ownText = !typed.isEmpty() && list->findText(typed) < 0;
    list->clear();
    list->addItems(senders);
    if (ownText)
        list->setEditText(typed);
    else
        list->setCurrentIndex(senders.isEmpty() ? -1 : 0);
}

// The client socket is opened on port 0 the first time a target is added; if that open fails,
// nothing is listed.
void TcpPage::addUdpTarget(const QString& address, int port)
{
    if (!m_udp.IsOpen(TcpSide::Client) && !m_udp.Open(TcpSide::Client, 0))
        return;
    // Targets are listed as "address:port" without duplicates, and an address that is already
    // listed is simply selected.
    const QString target = QStringLiteral("%1:%2").arg(address).arg(port);
    int index = m_c.clientList->findText(target);
    if (index < 0) {
        m_c.clientList->addItem(target);
        index = m_c.clientList->count() - 1;
    }
    m_c.clientList->setCurrentIndex(index);
}

// ---- what the session shows ----

void TcpPage::showLogLines(const QStringList& lines, bool clearFirst)
{
    // The log is emptied before a line is added once it is longer than the limit.
    QString text;
    // length counts the box's text plus what has been gathered, with two more for each line's CR
    // LF, the same way textLength measures. The check comes before each line is added, so the box
    // can grow past kLogLimit by up to one line before the next line empties it.
    bool replace = clearFirst;
    qsizetype length = clearFirst ? 0 : textLength(m_c.log);
    for (const QString& line : lines) {
        if (length > TcpSession::kLogLimit) {
            text.clear();
            replace = true;
            length = 0;
        }
        text += line + QStringLiteral("\r\n");
        length += line.size() + 2;
    }
    if (replace)
        ui::setEditText(m_c.log, text);
    else
        ui::appendEditText(m_c.log, text);
}

// Text and raw bytes are gathered side by side, so that m_recBox knows the bytes behind what the
// box shows and can convert them later.
void TcpPage::showReceived(const QList<TcpReceivedPiece>& pieces)
{
    QString text;
    QByteArray bytes;
    bool replace = false;
    qsizetype length = textLength(m_c.recData);
    for (const TcpReceivedPiece& piece : pieces) {
        // A receive box longer than the limit is emptied before more is added.
        if (piece.replace || length > TcpSession::kReceiveLimit) {
            text.clear();
            bytes.clear();
            replace = true;
            length = 0;
        }
        // A piece written just as the user switched forms is written again in the box's form.
        const QString written = piece.form == m_currentForm
                                    ? piece.text
                                    : dataform::write(piece.bytes, m_currentForm, m_c.charset->text());
        text += written;
        bytes += piece.bytes;
        length += written.size();
    }
    // When anything replaced the box, all the gathered text becomes its whole content; otherwise
    // it is appended.
    if (replace) {
        ui::setEditText(m_c.recData, text);
        m_recBox.shown(bytes, text);
    } else {
        ui::appendEditText(m_c.recData, text);
        m_recBox.appended(bytes, text);
    }
}

// The client and server each have their own list; for UDP the server list is editable.
QComboBox* TcpPage::listOf(TcpSide side) const
{
    return side == TcpSide::Client ? m_c.clientList : m_c.serverList;
}

void TcpPage::addPeer(const TcpPeer& peer, const QString& text)
{
    QComboBox* list = listOf(peer.side);
    // The client appends its entries, the server puts the newest on top; either way the new
    // entry is selected by its position: another entry may have the same text.
    const int index = peer.side == TcpSide::Client ? list->count() : 0;
    // The handle is stored as item data in the combo's default role and the serial in kSerialRole,
    // which removePeer and selectedPeer read back.
    list->insertItem(index, text, QVariant::fromValue(qulonglong(peer.handle)));
    list->setItemData(index, QVariant::fromValue(qulonglong(peer.serial)), kSerialRole);
    list->setCurrentIndex(index);
}

// An entry is found by its serial, not by its text or handle, and only the first match is removed;
// an unknown serial changes nothing.
void TcpPage::removePeer(const TcpPeer& peer)
{
    QComboBox* list = listOf(peer.side);
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemData(i, kSerialRole).toULongLong() == peer.serial) {
            // The selection does not pass to another connection by itself.
            const bool selected = list->currentIndex() == i;
            list->removeItem(i);
            if (selected)
                list->setCurrentIndex(-1);
            return;
        }
    }
}

// With nothing selected, the peer carries only its side, which sendClicked checks through isNull.
TcpPeer TcpPage::selectedPeer(TcpSide side) const
{
    const QComboBox* list = listOf(side);
    const int index = list->currentIndex();
    TcpPeer peer;
    peer.side = side;
    if (index < 0)
        return peer;
    peer.handle = quintptr(list->itemData(index).toULongLong());
    peer.serial = list->itemData(index, kSerialRole).toULongLong();
    return peer;
}

// ---- buttons ----

std::optional<DataForm> TcpPage::checkedForm() const
{
    // The four radios map to Text, Hex, List and Escaped; with none checked the result is empty,
    // and then sending and conversion stop early.
    if (m_c.textRadio->isChecked())
        return DataForm::Text;
    if (m_c.hexRadio->isChecked())
        return DataForm::Hex;
    if (m_c.binRadio->isChecked())
        return DataForm::List;
    if (m_c.escapeRadio->isChecked())
        return DataForm::Escaped;
    return std::nullopt;
}

// A port of 0 from parsePort is treated as invalid. For UDP, the error goes to the UDP log; for
// TCP, it is reported through RefuseConnect.
void TcpPage::connectClicked()
{
    const QString name = m_c.clientAddress->text().trimmed();
    const QString portText = m_c.clientPort->text();
    const int port = tcptext::parsePort(portText);
    if (udpMode()) {
        if (port == 0) {
            m_udp.AppendLog(QStringLiteral("端口 %1 无效").arg(portText));
            return;
        }
        // The lookup finishes later, so its callback checks the protocol again: after a switch to
        // TCP, the resolved address is dropped.
        m_lookup.lookup(name, [this, name, port](const QString& address) {
            if (!udpMode())
                return;
            // An empty address means the name could not be resolved.
            if (address.isEmpty())
                m_udp.AppendLog(QStringLiteral("无法解析地址 %1").arg(name));
            else
                addUdpTarget(address, port);
        });
        return;
    }
    if (port == 0) {
        m_session.RefuseConnect(QStringLiteral("端口 %1 无效").arg(portText));
        return;
    }
    // The typed name, not the resolved address, is passed on as the TLS server name; the options
    // are captured by value in the callback.
    TcpTlsOptions tls;
    tls.enabled = m_c.tls->isChecked();
    tls.ignoreErrors = m_c.tlsIgnore->isChecked();
    tls.serverName = name;
    // The name is resolved on a thread of its own: a slow resolver must not freeze the window.
    m_lookup.lookup(name, [this, name, port, tls](const QString& address) {
        if (address.isEmpty())
            m_session.RefuseConnect(QStringLiteral("无法解析地址 %1").arg(name));
        else
            m_session.Connect(address, port, tls);
    });
}

// For TCP the selected connection is closed and the session removes its entry; for UDP the entry
// is only a target, so the page removes it itself.
void TcpPage::disconnectClicked()
{
    if (!udpMode()) {
        m_session.Disconnect(selectedPeer(TcpSide::Client));
        return;
    }
    const int index = m_c.clientList->currentIndex();
    if (index < 0)
        return;
    m_c.clientList->removeItem(index);
    m_c.clientList->setCurrentIndex(-1);
    // The last target gone, the client's socket closes with it.
    if (m_c.clientList->count() == 0)
        m_udp.Close(TcpSide::Client);
}

void TcpPage::clearReceiveBox()
{
    ui::setEditText(m_c.recData, QString());
    m_recBox.clear();
}

// The checks run in order: target, form, conversion, live peer, send limit and repeat settings. A
// failed check logs and returns before the receive box is cleared or any repetition is stopped.
void TcpPage::sendClicked(TcpSide side)
{
    const bool udp = udpMode();
    // UDP has no peer to select: the peer only names the side that sends.
    const TcpPeer peer = udp ? TcpPeer {side} : selectedPeer(side);
    // UDP: the entry selected, or an address typed into the server's list.
    const QString target = udp ? listOf(side)->currentText().trimmed() : QString();
    // UDP needs a non-empty target text; TCP needs a selected peer.
    if (udp ? target.isEmpty() : peer.isNull())
        return;
    const std::optional<DataForm> form = checkedForm();
    if (!form)
        return;
    QByteArray bytes;
    bool lossy = false;
    const QString charset = m_c.charset->text();
    // sendBytes parses the send box in the chosen form and reports, through lossy, whether
    // characters could not be encoded in the charset.
    if (!m_sendBox.sendBytes(ui::editText(m_c.sendData), *form, &bytes, &lossy, charset)) {
        appendLog(tcptext::invalidSendData(*form));
        return;
    }
    if (!udp && !m_session.IsLive(peer)) {
        // The entry is still listed, its connection already gone.
        m_session.AppendTcpLog(tcptext::sendRefused());
        return;
    }
    // The sends still waiting for this peer are as many as one connection may have.
    if (!udp && m_session.WaitingBytes(peer) >= TcpSession::kSendLimit) {
        m_session.AppendTcpLog(tcptext::sendLimitReached());
        return;
    }
    std::optional<RepeatSchedule> schedule;
    if (m_c.repeat->isChecked()) {
        bool intervalOk = false;
        bool countOk = false;
        const int interval = m_c.repeatInterval->text().trimmed().toInt(&intervalOk);
        const int count = m_c.repeatCount->text().trimmed().toInt(&countOk);
        // The interval must be at least 1 ms and the count at least 0, where 0 repeats until
        // stopped.
        if (!intervalOk || interval < 1 || !countOk || count < 0) {
            appendLog(QStringLiteral("定时发送的间隔应为 1 以上的毫秒数，次数应为 0 以上的数(0: 直到停止)，未发送"));
            return;
        }
        schedule.emplace(interval, count);
    }
    // Escaped data gets a message naming the charset; the other forms get the plain one.
    if (lossy)
        appendLog(*form == DataForm::Escaped ? tcptext::sentWithQuestionMarks(charset)
                                             : tcptext::sentWithQuestionMarks());
    // The box is emptied before the bytes leave: an answer may come back at once, and must
    // not be erased.
    clearReceiveBox();
    // Any earlier repetition on this side is stopped before the new send starts.
    stopRepeat(side);
    if (!schedule) {
        sendNow(peer, target, bytes);
        return;
    }
    // The repetition keeps its own copy of the peer, target and bytes, so later edits to the send
    // box do not change it; repeatTick makes the first send at once.
    Repeating& r = repeatingOf(side);
    r.schedule = schedule;
    r.peer = peer;
    r.udpTarget = target;
    r.bytes = bytes;
    repeatTick(side);
}

// The result tells repeatTick whether to keep going: a full queue still counts as success, because
// the peer may take the data later.
bool TcpPage::sendNow(const TcpPeer& peer, const QString& udpTarget, const QByteArray& bytes)
{
    // A non-empty target means UDP; the target must split into address and port, otherwise the
    // result is BadTarget.
    if (!udpTarget.isEmpty()) {
        QString address;
        int port = 0;
        const UdpSendResult result = UdpSession::splitTarget(udpTarget, &address, &port)
                                         ? m_udp.SendTo(peer.side, address, port, bytes)
                                         : UdpSendResult::BadTarget;
        if (result != UdpSendResult::Sent)
            m_udp.AppendLog(UdpSession::sendRefusal(result, bytes.size()));
        return result == UdpSendResult::Sent || result == UdpSendResult::Full;
    }
    switch (m_session.Send(peer, bytes)) {
    case TcpSendResult::Sent:
        return true;
    case TcpSendResult::Full:
        m_session.AppendTcpLog(tcptext::sendLimitReached());
        return true; // the peer may take them later
    case TcpSendResult::NoPeer:
    case TcpSendResult::Refused:
        m_session.AppendTcpLog(tcptext::sendRefused());
        return false;
    }
    return false;
}

// A repetition that was stopped or has used up its count ends here. A failed send stops it;
// otherwise the send is counted and the timer is started for the next due time.
void TcpPage::repeatTick(TcpSide side)
{
    Repeating& r = repeatingOf(side);
    if (!r.schedule || !r.schedule->active())
        return;
    if (!sendNow(r.peer, r.udpTarget, r.bytes)) {
        stopRepeat(side);
        return;
    }
    r.schedule->sent();
    if (r.schedule->active())
        r.timer->start(r.schedule->msUntilDue());
}

// The timer stops and the schedule is cleared, so a timeout already queued finds no schedule in
// repeatTick.
void TcpPage::stopRepeat(TcpSide side)
{
    Repeating& r = repeatingOf(side);
    r.timer->stop();
    r.schedule.reset();
}

void TcpPage::clearServerList()
{
    m_c.serverList->clear();
}

// The server list is emptied before any start, even one that fails.
void TcpPage::startClicked()
{
    // A running server stops first: the handles of its peers name nothing any more.
    clearServerList();
    const QString portText = m_c.serverPort->text();
    const int port = tcptext::parsePort(portText);
    // TCP's StartServer gets the port text along with the parsed port; for UDP, a port of 0 is
    // reported here and nothing is opened.
    if (!udpMode()) {
        m_session.StartServer(port, portText);
        return;
    }
    if (port == 0)
        m_udp.AppendLog(QStringLiteral("UDP服务端绑定端口 %1 失败! 端口应为 1-65535 的数字").arg(portText));
    else
        m_udp.Open(TcpSide::Server, port);
}

// Stopping always empties the server list, whichever protocol is in use.
void TcpPage::stopClicked()
{
    if (udpMode())
        m_udp.Close(TcpSide::Server);
    else
        m_session.StopServer();
    clearServerList();
}

// Both sessions learn the new form first. m_currentForm is updated before the boxes are rewritten,
// so pieces that arrive in the old form are written again by showReceived.
void TcpPage::ConvertDataForm()
{
    const std::optional<DataForm> form = checkedForm();
    m_session.setDataForm(form);
    m_udp.setDataForm(form);
    if (!form)
        return;
    // Both boxes are converted from the previous form to the new one, using the current charset.
    const DataForm from = m_currentForm;
    m_currentForm = *form;
    const QString charset = m_c.charset->text();
    ui::setEditText(m_c.sendData, m_sendBox.convert(ui::editText(m_c.sendData), from, *form, charset));
    ui::setEditText(m_c.recData, m_recBox.convert(ui::editText(m_c.recData), from, *form, charset));
}

// A cancelled dialog gives an empty path, and nothing is saved; a failure is written to the TCP
// log.
void TcpPage::saveLogClicked()
{
    const QString path
        = QFileDialog::getSaveFileName(m_c.log->window(), QStringLiteral("保存日志"), QStringLiteral("tcp-log.txt"),
                                       QStringLiteral("文本文件 (*.txt *.log);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString reason;
    if (!tcptext::saveLog(path, ui::editText(m_c.log), &reason))
        m_session.AppendTcpLog(QStringLiteral("保存日志失败: %1").arg(reason));
}

// ---- 自动回复 ----

void TcpPage::addRuleRow(const ReplyRule& rule)
{
    // std::exchange saves the earlier flag and restores it at the end, so a call from inside
    // setTableRules leaves its suppression in place.
    QTreeWidget* table = m_c.replyRules;
    const bool filling = std::exchange(m_fillingRules, true);
    auto item = new QTreeWidgetItem(table);
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    item->setCheckState(kEnabledColumn, rule.enabled ? Qt::Checked : Qt::Unchecked);
    item->setText(kPatternColumn, rule.pattern);
    item->setText(kReplyColumn, rule.reply);
    // Each choice column gets its own combo as the item's widget. Its index follows ReplyMatch or
    // kRuleForms, and any change recompiles the rules.
    const auto choice = [&](int column, const QStringList& names, int index) {
        auto combo = new QComboBox;
        combo->addItems(names);
        combo->setCurrentIndex(index);
        table->setItemWidget(item, column, combo);
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { applyRules(); });
    };
    choice(kMatchColumn, kMatchNames, int(rule.match));
    choice(kFormColumn, kFormNames, rule.form == DataForm::Hex ? 1 : 0);
    choice(kReplyFormColumn, kFormNames, rule.replyForm == DataForm::Hex ? 1 : 0);
    m_fillingRules = filling;
}

// A cell without a combo reads as index 0, and a combo with no selection (-1) is clamped to 0; the
// match index is capped at Regex and form indexes at 1.
QList<ReplyRule> TcpPage::tableRules() const
{
    QList<ReplyRule> rules;
    const QTreeWidget* table = m_c.replyRules;
    const auto chosen = [&](QTreeWidgetItem* item, int column) {
        const auto combo = qobject_cast<QComboBox*>(table->itemWidget(item, column));
        return combo ? std::max(combo->currentIndex(), 0) : 0;
    };
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = table->topLevelItem(i);
        ReplyRule rule;
        rule.enabled = item->checkState(kEnabledColumn) == Qt::Checked;
        rule.match = ReplyMatch(std::min(chosen(item, kMatchColumn), int(ReplyMatch::Regex)));
        rule.form = kRuleForms[std::min(chosen(item, kFormColumn), 1)];
        rule.pattern = item->text(kPatternColumn);
        rule.reply = item->text(kReplyColumn);
        rule.replyForm = kRuleForms[std::min(chosen(item, kReplyFormColumn), 1)];
        rules.append(rule);
    }
    return rules;
}

// The table is cleared and refilled while edits are ignored, and then the rules are compiled once
// for the new content.
void TcpPage::setTableRules(const QList<ReplyRule>& rules)
{
    const bool filling = std::exchange(m_fillingRules, true);
    m_c.replyRules->clear();
    for (const ReplyRule& rule : rules)
        addRuleRow(rule);
    m_fillingRules = filling;
    applyRules();
}

// Nothing is compiled while both auto-reply switches are off. A compile error is logged only when
// it differs from the last one, so repeated edits with the same error log it once; m_rulesError is
// cleared again once the rules compile or both switches are off.
void TcpPage::applyRules()
{
    if (m_fillingRules)
        return;
    const bool client = m_c.clientAutoReply->isChecked();
    const bool server = m_c.serverAutoReply->isChecked();
    std::shared_ptr<const ReplyRules> rules;
    QString error;
    if (client || server) {
        rules = ReplyRules::compile(tableRules(), m_c.charset->text(), &error);
        if (!rules && error != m_rulesError)
            m_session.AppendTcpLog(QStringLiteral("自动回复规则不能使用，未回复: %1").arg(error));
    }
    m_rulesError = error;
    // One set for every side: a rule's counter counts its answers on any of them.
    m_session.setReplyRules(TcpSide::Client, client ? rules : nullptr);
    m_session.setReplyRules(TcpSide::Server, server ? rules : nullptr);
    // The UDP sides answer datagrams by the same rules.
    m_udp.setAnswerer(TcpSide::Client, ruleAnswerer(client ? rules : nullptr, m_c.charset->text(), &m_udp));
    m_udp.setAnswerer(TcpSide::Server, ruleAnswerer(server ? rules : nullptr, m_c.charset->text(), &m_udp));
}

// A failed read leaves the table as it was and logs why; a successful one replaces the whole
// table.
void TcpPage::loadRulesClicked()
{
    const QString path = QFileDialog::getOpenFileName(m_c.log->window(), QStringLiteral("载入自动回复规则"), QString(),
                                                      QStringLiteral("JSON 文件 (*.json);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QList<ReplyRule> rules;
    QString error;
    if (!replyrules::readFile(path, &rules, &error)) {
        m_session.AppendTcpLog(QStringLiteral("载入自动回复规则失败: %1").arg(error));
        return;
    }
    setTableRules(rules);
}

// The table is written as it stands, whatever the auto-reply switches show.
void TcpPage::saveRulesClicked()
{
    const QString path = QFileDialog::getSaveFileName(m_c.log->window(), QStringLiteral("保存自动回复规则"),
                                                      QStringLiteral("reply-rules.json"),
                                                      QStringLiteral("JSON 文件 (*.json);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!replyrules::writeFile(path, tableRules(), &error))
        m_session.AppendTcpLog(QStringLiteral("保存自动回复规则失败: %1").arg(error));
}
