#include "tcp/host_lookup.h"

#include <QMetaObject>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>
#include <thread>

struct HostLookup::Shared {
    std::mutex mutex;
    QObject* receiver = nullptr; // null once the HostLookup is gone
};

HostLookup::HostLookup(QObject* receiver)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = receiver;
}

HostLookup::~HostLookup()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->receiver = nullptr;
}

void HostLookup::lookup(const QString& name, std::function<void(const QString& address)> done)
{
    std::thread([shared = m_shared, name, done = std::move(done)] {
        const QString address = resolve(name);
        // Posted while the lock keeps the receiver from going away.
        std::lock_guard lock(shared->mutex);
        if (shared->receiver)
            QMetaObject::invokeMethod(
                shared->receiver, [done, address] { done(address); }, Qt::QueuedConnection);
    }).detach();
}

QString HostLookup::resolve(const QString& name)
{
    const QByteArray host = name.trimmed().toUtf8();
    if (host.isEmpty())
        return QString();
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
        return QString();
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return QString::fromLatin1(text);
}
