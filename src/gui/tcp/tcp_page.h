#pragma once

#include "tcp/data_box.h"
#include "tcp/host_lookup.h"
#include "tcp/lock_object.h"
#include "tcp/tcp_event_view.h"
#include "gui/common/control_wrappers.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

class QWidget;
class TcpClientObject;
class TcpServerObject;
class CounterObject;
class MemoryHelper;

// The global objects the TCP page works with: the two TCP objects, the lock, counter and
// memory helpers, and the control wrappers it binds to its controls.
struct TcpPageObjects {
    TcpClientObject& client;
    TcpServerObject& server;
    LockObject& locks;
    CounterObject& counter;
    MemoryHelper& memory;
    EditWrapper& sendData;
    EditWrapper& recData;
    RadioWrapper& textRadio;
    RadioWrapper& hexRadio;
    RadioWrapper& binRadio;
    EditWrapper& clientAddress;
    EditWrapper& clientPort;
    ComboWrapper& clientList;
    EditWrapper& log;
    ComboWrapper& serverList;
    EditWrapper& serverPort;
};

// The "TCP调试" page: talks to peers as a client and as a server.
//
// The engine's workers call the two event handlers while they hold the connection's lock.
// The handlers never wait for the GUI thread: they read the page's settings through the
// wrappers' snapshots and hand every change of a control to the GUI thread, in order. The GUI
// thread takes a connection's lock only for the moment of a send. Log lines and received data
// are gathered and written a batch at a time, so a peer that floods the page cannot flood the
// GUI thread with work.
class TcpPage : public QObject
{
    Q_OBJECT
public:
    // A receive box longer than this many characters is emptied before more is added, as the
    // log is beyond kLogLimit: a peer that never stops sending must not fill the memory.
    static constexpr qsizetype kLogLimit = 50000;
    static constexpr qsizetype kReceiveLimit = 1000000;

    TcpPage(QWidget* page, const TcpPageObjects& objects);
    // Destroys the engine pool and stops the server, so no handler runs on a page that is gone.
    ~TcpPage() override;

    // Appends a time-stamped line to the log; from any thread.
    void AppendTcpLog(const QString& message);

private:
    // Buttons and radios (GUI thread).
    void connectClicked();
    void disconnectClicked();
    void sendClicked(bool server);
    void startClicked();
    void stopClicked();
    void ConvertDataForm();

    // Engine workers.
    void ClientEventHandler(int event, quintptr handle, quint32 bytes, int socket, qintptr tag);
    void ServerEventHandler(int event, quintptr handle, quint32 bytes);

    // The form whose radio is checked, tested in the order text, hex, list.
    std::optional<DataForm> checkedForm() const;
    void stopServer();
    void removeEntry(ComboWrapper& list, quintptr handle);
    void clearReceiveBox();

    // Runs the step on the GUI thread after everything handed over before it; dropped if the
    // page is gone by then.
    void toGui(std::function<void()> step);
    void queueReceived(const TcpEventShown& shown, const QByteArray& data, DataForm form);
    void flushLog();
    // Sets the log's length as the workers count it from what the log holds.
    void recountLog();
    void flushReceived();
    // Sets the receive box's length as the workers count it from what the box holds.
    void recountReceived();

    TcpPageObjects m_o;
    EditWrapper m_encode; // Tcp_EncodeEdit: the client's charset for text
    TcpEventView m_clientView{TcpEventView::Side::Client};
    TcpEventView m_serverView{TcpEventView::Side::Server};
    HostLookup m_lookup{this};

    // GUI thread.
    bool m_writingLog = false;
    DataForm m_currentForm = DataForm::Hex;
    DataBox m_sendBox;
    DataBox m_recBox;

    std::atomic<qint32> m_nextConnectionTag{1};
    LockObject::Lock m_logLock = 0;
    std::atomic<int> m_serverGeneration{0}; // changes when the server stops: its entries go

    // Handed from the workers to the GUI thread, under m_pendingMutex.
    struct ReceivedPiece {
        QString text;
        QByteArray bytes;
        DataForm form;
    };
    std::mutex m_pendingMutex;
    QString m_logPending;
    bool m_logClearFirst = false;
    qsizetype m_logLength = 0; // the log's length once the pending text is written
    bool m_logFlushPosted = false;
    QList<ReceivedPiece> m_recPending;
    bool m_recReplace = false;
    qsizetype m_recLength = 0; // the receive box's length once the pending pieces are written
    bool m_recFlushPosted = false;
    QString m_lastTarget; // "address:port" of the last connect, should the socket not tell
};
