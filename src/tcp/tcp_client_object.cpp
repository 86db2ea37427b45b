#include "tcp/tcp_client_object.h"

#include "tcp/engine_entries_p.h"

#include <arpa/inet.h>

TcpClientObject::TcpClientObject()
    : m_sends((BindSocketEngine(), engineEntries()))
{
}

TcpClientObject::~TcpClientObject()
{
    Destroy();
}

bool TcpClientObject::Create(int slotCount, int threadCount, TcpEventHandler handler)
{
    Destroy();
    const EngineEntries& engine = engineEntries();
    if (!engine.clientCreate || slotCount <= 0 || threadCount <= 0)
        return false;
    m_handler = std::move(handler);
    m_engine = engine.clientCreate(nullptr, &TcpClientObject::onEngineEvent, quint32(slotCount), quint32(threadCount),
                                   reinterpret_cast<uintptr_t>(this));
    return m_engine != 0;
}

void TcpClientObject::Destroy()
{
    if (!m_engine)
        return;
    engineEntries().clientDestroy(m_engine);
    m_engine = 0;
    m_sends.clear();
}

quintptr TcpClientObject::Connect(const QString& address, int port, qintptr tag)
{
    if (!m_engine || port <= 0 || port > 65535)
        return 0;
    const QByteArray text = address.toLatin1();
    in_addr parsed {};
    if (inet_pton(AF_INET, text.constData(), &parsed) != 1)
        return 0;
    return engineEntries().clientConnect(m_engine, text.constData(), quint16(port), uintptr_t(tag));
}

void TcpClientObject::Disconnect(quintptr handle)
{
    if (!m_engine || isNoHandle(handle))
        return;
    engineEntries().closeSocket(handle);
}

QByteArray TcpClientObject::Read(quintptr handle, int count) const
{
    if (!m_engine || isNoHandle(handle) || count <= 0)
        return QByteArray();
    const char* buffer = engineEntries().read(handle);
    return buffer ? QByteArray(buffer, count) : QByteArray();
}

bool TcpClientObject::Write(quintptr handle, const QByteArray& bytes)
{
    if (!m_engine || isNoHandle(handle))
        return false;
    return m_sends.write(handle, bytes) != 0;
}

int TcpClientObject::PendingSends() const
{
    return m_sends.pending();
}

qint64 TcpClientObject::WaitingBytes(quintptr handle) const
{
    return m_sends.waitingBytes(handle);
}

int TcpClientObject::onEngineEvent(uintptr_t, int event, uintptr_t handle, uint32_t bytes, uintptr_t userValue,
                                   uintptr_t boundValue)
{
    auto self = reinterpret_cast<TcpClientObject*>(userValue);
    TcpEventInfo info;
    info.event = event == kEngineSendFailed ? kTcpSendFailed : TcpEvent(event);
    info.handle = handle;
    info.bytes = bytes;
    info.socket = engineEntries().getSocket(handle);
    info.tag = qintptr(boundValue);
    // The send is over before its handler hears of it: whoever waits for the sends under way
    // to end must find this one gone once the handler has run.
    if (event == kEngineSent || event == kEngineSendFailed) {
        info.send = handle;
        info.handle = self->m_sends.release(handle);
        info.socket = engineEntries().getSocket(info.handle);
    }
    if (self->m_handler)
        self->m_handler(info);
    return 0;
}
