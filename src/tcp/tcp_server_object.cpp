#include "tcp/tcp_server_object.h"

#include "tcp/engine_entries_p.h"

TcpServerObject::TcpServerObject()
    : m_sends((BindSocketEngine(), engineEntries()))
{
}

TcpServerObject::~TcpServerObject()
{
    Stop();
}

bool TcpServerObject::Create(int slotCount, int threadCount, TcpEventHandler handler, qintptr userValue)
{
    Stop();
    m_config = std::make_unique<ServerConfig>();
    m_config->slotCount = slotCount;
    m_config->threadCount = threadCount;
    m_config->handler = std::move(handler);
    m_config->userValue = userValue;
    m_config->sends = &m_sends;
    return true;
}

uintptr_t TcpServerObject::engine() const
{
    return m_config ? m_config->engine.load() : 0;
}

void TcpServerObject::Stop()
{
    const uintptr_t running = engine();
    if (!running)
        return;
    engineEntries().serverDestroy(running);
    m_config->engine = 0;
    m_sends.clear();
    // The engine raises no events for the connections it closed.
    m_config->liveConnections = 0;
}

bool TcpServerObject::Start(int port, const QString& address)
{
    Stop(); // a second engine server would otherwise be lost, still listening
    const EngineEntries& engine = engineEntries();
    if (!m_config || !engine.serverCreate || port <= 0 || port > 65535 || m_config->slotCount <= 0
        || m_config->threadCount <= 0)
        return false;
    const QByteArray text = address.isEmpty() ? QByteArray("0.0.0.0") : address.toLatin1();
    const uintptr_t record = engine.serverCreate(
        text.constData(), quint16(port), nullptr, &TcpServerObject::onEngineEvent, quint32(m_config->slotCount),
        quint32(m_config->threadCount), reinterpret_cast<uintptr_t>(m_config.get()));
    m_config->engine = record;
    return record != 0;
}

int TcpServerObject::ConnectionCount() const
{
    return m_config ? m_config->liveConnections.load() : 0;
}

void TcpServerObject::GetClientInfo(quintptr handle, QString* address, int* port) const
{
    const uintptr_t running = engine();
    if (!running || isNoHandle(handle))
        return;
    ClientInfo info {nullptr, 0};
    engineEntries().serverGetClientInfo(running, handle, &info);
    if (!info.address)
        return;
    if (address)
        *address = QString::fromLatin1(info.address);
    if (port)
        *port = info.port;
}

QByteArray TcpServerObject::Read(quintptr handle, int count) const
{
    if (!engine() || isNoHandle(handle) || count <= 0)
        return QByteArray();
    const char* buffer = engineEntries().read(handle);
    return buffer ? QByteArray(buffer, count) : QByteArray();
}

bool TcpServerObject::Write(quintptr handle, const QByteArray& bytes)
{
    if (!engine() || isNoHandle(handle))
        return false;
    return m_sends.write(handle, bytes) != 0;
}

void TcpServerObject::Disconnect(quintptr handle)
{
    if (engine() && !isNoHandle(handle))
        engineEntries().closeSocket(handle);
}

bool TcpServerObject::IsRunning() const
{
    return engine() != 0;
}

int TcpServerObject::PendingSends() const
{
    return m_sends.pending();
}

qint64 TcpServerObject::WaitingBytes(quintptr handle) const
{
    return m_sends.waitingBytes(handle);
}

int TcpServerObject::onEngineEvent(uintptr_t record, int event, uintptr_t handle, uint32_t bytes, uintptr_t userValue,
                                   uintptr_t)
{
    auto config = reinterpret_cast<ServerConfig*>(userValue);
    config->engine = record;
    TcpEventInfo info;
    info.event = TcpEvent(event);
    info.handle = handle;
    info.bytes = bytes;
    info.userValue = config->userValue;
    switch (event) {
    case kEngineClosed:
        config->liveConnections.fetch_sub(1);
        break;
    case kEngineConnected:
        config->liveConnections.fetch_add(1);
        break;
    case kEngineReceived:
    case kEngineSent:
        break;
    case kEngineSendFailed:
        info.event = kTcpSendFailed;
        break;
    case kEngineConnectFailed:
        return 0; // a server makes no connects
    default:
        info.event = kTcpUnknownEvent;
        break;
    }
    // The send is over before its handler hears of it, as for the client.
    if (event == kEngineSent || event == kEngineSendFailed) {
        info.send = handle;
        info.handle = config->sends->release(handle);
    }
    info.socket = engineEntries().getSocket(info.handle);
    if (config->handler)
        config->handler(info);
    return 0;
}
