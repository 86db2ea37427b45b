#include "gui/tcp/tcp_page.h"

#include "tcp/counter_object.h"
#include "tcp/memory_helper.h"
#include "tcp/tcp_client_object.h"
#include "tcp/tcp_event_handler.h"
#include "tcp/tcp_server_object.h"
#include "tcp/tcp_texts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <mutex>

namespace {

template <class T> T* child(QWidget* page, const char* name)
{
    return page->findChild<T*>(QString::fromUtf8(name));
}

} // namespace

TcpPage::TcpPage(QWidget* page, const TcpPageObjects& objects)
    : QObject(page)
    , m_o(objects)
{
    // The creation handler's TCP part: bind the wrappers, make the engine parts.
    const auto bind = [page](WindowWrapper& wrapper, const char* name) {
        wrapper.Bind(child<QWidget>(page, name));
    };
    bind(m_o.sendData, "TCP_SendDataEdit");
    bind(m_o.recData, "TCP_RecDataEdit");
    bind(m_o.log, "TCP_LogEdit");
    bind(m_o.serverPort, "Tcp_Server_Listen_Port_Edit");
    bind(m_o.clientPort, "TCP_Client_ConnectPortEdit");
    bind(m_o.clientAddress, "TCP_Client_ConnectAddressEdit");
    bind(m_o.serverList, "TCP_Server_UserListCombox");
    bind(m_o.clientList, "TCP_Client_UserListCombox");
    bind(m_o.textRadio, "TCP_TextRadio");
    bind(m_o.hexRadio, "TCP_HexRadio");
    bind(m_o.binRadio, "TCP_BinRadio");
    bind(m_encode, "Tcp_EncodeEdit");

    m_o.client.Create(1024, 1, [this](int event, quintptr handle, quint32 bytes, int socket, qintptr tag) {
        ClientEventHandler(event, handle, bytes, socket, tag);
    });
    m_o.server.Create(
        100, 1,
        [this](int event, quintptr handle, quint32 bytes, int, qintptr) { ServerEventHandler(event, handle, bytes); },
        0);
    m_nextConnectionTag = 1;
    m_logLock = m_o.locks.NewLock();
    m_logLength = m_o.log.GetTextLength();
    // Text the user types into the log, or deletes from it, counts for its length too.
    if (auto log = child<QPlainTextEdit>(page, "TCP_LogEdit")) {
        connect(log, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_writingLog)
                recountLog();
        });
    }

    // The form radios and the charset box sit on the strip of the data boxes' tab control,
    // which is made after them and would otherwise take their clicks.
    for (const char* name : {"TCP_TextRadio", "Tcp_EncodeEdit", "TCP_HexRadio", "TCP_BinRadio"}) {
        if (QWidget* control = child<QWidget>(page, name))
            control->raise();
    }

    const auto onClick = [this, page](const char* name, auto handler) {
        if (auto button = child<QAbstractButton>(page, name))
            connect(button, &QAbstractButton::clicked, this, handler);
    };
    onClick("Tcp_Client_ConnectBtn", [this] { connectClicked(); });
    onClick("TCP_Client_DisconectBtn", [this] { disconnectClicked(); });
    onClick("TCP_Client_SendBtn", [this] { sendClicked(false); });
    onClick("TCP_Server_SendBtn", [this] { sendClicked(true); });
    onClick("按钮3", [this] { startClicked(); });
    onClick("按钮4", [this] { stopClicked(); });
    onClick("TCP_TextRadio", [this] { ConvertDataForm(); });
    onClick("TCP_HexRadio", [this] { ConvertDataForm(); });
    onClick("TCP_BinRadio", [this] { ConvertDataForm(); });
}

TcpPage::~TcpPage()
{
    // The workers end here; a handler that runs meanwhile only hands work to this thread, so
    // waiting for them cannot hang.
    m_o.client.Destroy();
    m_o.server.Stop();
    m_o.locks.FreeLock(m_logLock);
}

void TcpPage::toGui(std::function<void()> step)
{
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

// ---- log ----

void TcpPage::AppendTcpLog(const QString& message)
{
    const QString line = tcptext::logLine(message) + QStringLiteral("\r\n");
    m_o.locks.Enter(m_logLock);
    bool post = false;
    {
        std::lock_guard lock(m_pendingMutex);
        // The log is emptied before a line is added once it is longer than the limit. The
        // length counts the lines still on their way, so the rule holds as if each line were
        // written at once.
        if (m_logLength > kLogLimit) {
            m_logPending = line;
            m_logClearFirst = true;
            m_logLength = line.size();
        } else {
            m_logPending += line;
            m_logLength += line.size();
        }
        post = !m_logFlushPosted;
        m_logFlushPosted = true;
    }
    if (post)
        toGui([this] { flushLog(); });
    m_o.locks.Leave(m_logLock);
}

void TcpPage::flushLog()
{
    QString text;
    bool clearFirst = false;
    {
        std::lock_guard lock(m_pendingMutex);
        text.swap(m_logPending);
        clearFirst = m_logClearFirst;
        m_logClearFirst = false;
        m_logFlushPosted = false;
    }
    m_writingLog = true;
    if (clearFirst)
        m_o.log.SetText(text);
    else
        m_o.log.AppendText(text);
    m_writingLog = false;
    recountLog();
}

void TcpPage::recountLog()
{
    const qsizetype length = m_o.log.GetTextLength();
    std::lock_guard lock(m_pendingMutex);
    if (!m_logClearFirst)
        m_logLength = length + m_logPending.size();
}

// ---- receive box ----

void TcpPage::queueReceived(const TcpEventShown& shown, const QByteArray& data, DataForm form)
{
    if (shown.received == TcpEventShown::Received::None)
        return;
    const bool replace = shown.received == TcpEventShown::Received::Replace;
    bool post = false;
    {
        std::lock_guard lock(m_pendingMutex);
        if (replace || m_recLength > kReceiveLimit) {
            m_recPending.clear();
            m_recReplace = true;
            m_recLength = 0;
        }
        m_recPending.append({shown.receivedText, data, form});
        m_recLength += shown.receivedText.size();
        post = !m_recFlushPosted;
        m_recFlushPosted = true;
    }
    if (post)
        toGui([this] { flushReceived(); });
}

void TcpPage::flushReceived()
{
    QList<ReceivedPiece> pieces;
    bool replace = false;
    {
        std::lock_guard lock(m_pendingMutex);
        pieces.swap(m_recPending);
        replace = m_recReplace;
        m_recReplace = false;
        m_recFlushPosted = false;
    }
    QString text;
    QByteArray bytes;
    for (const ReceivedPiece& piece : pieces) {
        // A piece written just as the user switched forms is written again in the box's form.
        text += piece.form == m_currentForm ? piece.text : dataform::write(piece.bytes, m_currentForm);
        bytes += piece.bytes;
    }
    if (replace) {
        m_o.recData.SetText(text);
        m_recBox.shown(bytes, text);
    } else {
        m_o.recData.AppendText(text);
        m_recBox.appended(bytes, text);
    }
    recountReceived();
}

void TcpPage::recountReceived()
{
    // The user may have edited the box: count what it really holds.
    const qsizetype length = m_o.recData.GetTextLength();
    std::lock_guard lock(m_pendingMutex);
    if (m_recReplace)
        return;
    qsizetype pending = 0;
    for (const ReceivedPiece& piece : m_recPending)
        pending += piece.text.size();
    m_recLength = length + pending;
}

void TcpPage::clearReceiveBox()
{
    {
        std::lock_guard lock(m_pendingMutex);
        m_recPending.clear();
        m_recReplace = false;
        m_recLength = 0;
    }
    m_o.recData.SetText(QString());
    m_recBox.clear();
}

// ---- buttons ----

std::optional<DataForm> TcpPage::checkedForm() const
{
    WindowWrapper::SnapshotGuard sameMoment;
    if (m_o.textRadio.IsChecked())
        return DataForm::Text;
    if (m_o.hexRadio.IsChecked())
        return DataForm::Hex;
    if (m_o.binRadio.IsChecked())
        return DataForm::List;
    return std::nullopt;
}

void TcpPage::connectClicked()
{
    const QString name = m_o.clientAddress.GetText().trimmed();
    const QString portText = m_o.clientPort.GetText();
    const int port = tcptext::parsePort(portText);
    if (port == 0) {
        AppendTcpLog(tcptext::connectRefused(m_nextConnectionTag, QStringLiteral("端口 %1 无效").arg(portText)));
        return;
    }
    // The name is resolved on a thread of its own: a slow resolver must not freeze the window.
    m_lookup.lookup(name, [this, name, port](const QString& address) {
        const qintptr tag = m_nextConnectionTag;
        if (address.isEmpty()) {
            AppendTcpLog(tcptext::connectRefused(tag, QStringLiteral("无法解析地址 %1").arg(name)));
            return;
        }
        {
            std::lock_guard lock(m_pendingMutex);
            m_lastTarget = QStringLiteral("%1:%2").arg(address).arg(port);
        }
        if (!m_o.client.Connect(address, port, tag))
            AppendTcpLog(tcptext::connectRefused(tag, QStringLiteral("没有空闲的连接")));
    });
}

void TcpPage::disconnectClicked()
{
    const quintptr handle = quintptr(m_o.clientList.GetItemData(m_o.clientList.GetCurSel()));
    if (m_o.memory.IsReadableAddress(handle))
        m_o.client.Disconnect(handle);
}

void TcpPage::sendClicked(bool server)
{
    ComboWrapper& list = server ? m_o.serverList : m_o.clientList;
    const quintptr handle = quintptr(list.GetItemData(list.GetCurSel()));
    if (!m_o.memory.IsReadableAddress(handle))
        return;
    const std::optional<DataForm> form = checkedForm();
    if (!form)
        return;
    QByteArray bytes;
    bool lossy = false;
    if (!m_sendBox.sendBytes(m_o.sendData.GetText(), *form, &bytes, &lossy)) {
        AppendTcpLog(tcptext::invalidSendData(*form));
        return;
    }
    if (lossy)
        AppendTcpLog(tcptext::sentWithQuestionMarks());
    const bool taken = server ? m_o.server.Write(handle, bytes) : m_o.client.Write(handle, bytes);
    if (!taken)
        AppendTcpLog(tcptext::sendRefused());
    clearReceiveBox();
}

void TcpPage::stopServer()
{
    m_o.server.Stop();
    // The handles of the stopped server name nothing any more: their entries go, and so do
    // the entries its last events were about to add.
    ++m_serverGeneration;
    while (m_o.serverList.GetCount() > 0)
        m_o.serverList.DeleteItem(0);
}

void TcpPage::startClicked()
{
    if (m_o.server.IsRunning())
        stopServer();
    const QString portText = m_o.serverPort.GetText();
    const int port = tcptext::parsePort(portText);
    if (port != 0 && m_o.server.Start(port, QString()))
        AppendTcpLog(tcptext::kServerStarted);
    else
        AppendTcpLog(tcptext::serverStartFailed(portText, tcptext::listenFailureReason(port)));
}

void TcpPage::stopClicked()
{
    stopServer();
    AppendTcpLog(tcptext::kServerStopped);
}

void TcpPage::ConvertDataForm()
{
    const std::optional<DataForm> form = checkedForm();
    if (!form)
        return;
    const DataForm from = m_currentForm;
    m_currentForm = *form;
    m_o.sendData.SetText(m_sendBox.convert(m_o.sendData.GetText(), from, *form));
    m_o.recData.SetText(m_recBox.convert(m_o.recData.GetText(), from, *form));
    recountReceived();
}

// ---- event handlers ----

void TcpPage::removeEntry(ComboWrapper& list, quintptr handle)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        if (quintptr(list.GetItemData(i)) == handle) {
            list.DeleteItem(i);
            return;
        }
    }
}

void TcpPage::ClientEventHandler(int event, quintptr handle, quint32 bytes, int socket, qintptr tag)
{
    QByteArray data;
    DataForm form = DataForm::Hex;
    QString charset;
    QString peer;
    bool shown = true;
    if (event == kTcpReceived) {
        data = m_o.client.Read(handle, int(bytes));
        WindowWrapper::SnapshotGuard sameMoment;
        const std::optional<DataForm> checked = checkedForm();
        shown = checked.has_value();
        form = checked.value_or(DataForm::Hex);
        charset = m_encode.GetText();
    } else if (event == kTcpConnected) {
        m_o.counter.Increment(&m_nextConnectionTag);
        peer = tcptext::peerText(socket);
        if (peer.isEmpty()) {
            std::lock_guard lock(m_pendingMutex);
            peer = m_lastTarget;
        }
    }
    const TcpEventShown what = m_clientView.show(event, handle, tag, data, form, charset, peer);
    AppendTcpLog(what.logMessage);
    if (what.entry == TcpEventShown::Entry::Add) {
        toGui([this, text = what.entryText, handle] {
            // Selected by its handle: another entry may begin with the same text.
            m_o.clientList.SetCurSel(m_o.clientList.AddItem(text, qintptr(handle)));
        });
    } else if (what.entry == TcpEventShown::Entry::Remove) {
        toGui([this, handle] { removeEntry(m_o.clientList, handle); });
    }
    if (shown)
        queueReceived(what, data, form);
}

void TcpPage::ServerEventHandler(int event, quintptr handle, quint32 bytes)
{
    QByteArray data;
    DataForm form = DataForm::Hex;
    QString peer;
    bool shown = true;
    if (event == kTcpReceived) {
        data = m_o.server.Read(handle, int(bytes));
        const std::optional<DataForm> checked = checkedForm();
        shown = checked.has_value();
        form = checked.value_or(DataForm::Hex);
    } else if (event == kTcpConnected) {
        QString address;
        int port = 0;
        m_o.server.GetClientInfo(handle, &address, &port);
        peer = QStringLiteral("%1:%2").arg(address).arg(port);
    }
    const TcpEventShown what = m_serverView.show(event, handle, 0, data, form, QString(), peer);
    AppendTcpLog(what.logMessage);
    const int generation = m_serverGeneration;
    if (what.entry == TcpEventShown::Entry::Add) {
        toGui([this, text = what.entryText, handle, generation] {
            if (generation != m_serverGeneration)
                return;
            m_o.serverList.InsertItem(text, 0, qintptr(handle));
            m_o.serverList.SetCurSel(0);
        });
    } else if (what.entry == TcpEventShown::Entry::Remove) {
        toGui([this, handle, generation] {
            if (generation == m_serverGeneration)
                removeEntry(m_o.serverList, handle);
        });
    }
    if (shown)
        queueReceived(what, data, form);
}
