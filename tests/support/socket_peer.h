#pragma once

#include <QByteArray>

#include <functional>

namespace testsupport {

// A plain blocking TCP socket on 127.0.0.1, for tests that need a peer that is not the
// program's own engine. Every wait is bounded; failures read as empty results.
class SocketPeer {
public:
    SocketPeer() = default;
    explicit SocketPeer(int fd);
    ~SocketPeer();
    SocketPeer(SocketPeer&& other) noexcept;
    SocketPeer& operator=(SocketPeer&& other) noexcept;
    SocketPeer(const SocketPeer&) = delete;
    SocketPeer& operator=(const SocketPeer&) = delete;

    // Connects to 127.0.0.1:port; false when it cannot.
    bool connectTo(int port);
    bool isOpen() const { return m_fd >= 0; }
    bool send(const QByteArray& bytes);
    // Reads until count bytes have come, the peer closes or the time runs out.
    QByteArray receive(qsizetype count, int timeoutMs = 10000);
    // True when the peer closes (or resets) within the time; data before that is skipped.
    bool waitForClose(int timeoutMs = 10000);
    // This side's own port, and the peer's.
    int localPort() const;
    void close();
    // Closes with a reset, as a peer that goes away without reading what it was sent.
    void reset();
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// A listening socket on 127.0.0.1 at a port the system chooses.
class SocketListener {
public:
    SocketListener();
    ~SocketListener();
    SocketListener(const SocketListener&) = delete;
    SocketListener& operator=(const SocketListener&) = delete;

    int port() const { return m_port; }
    // The next peer that connects, or a closed peer when none comes in time.
    SocketPeer accept(int timeoutMs = 10000);

private:
    int m_fd = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 that refuses connections for as long as this object lives: a socket
// bound to it without listening holds it, so no other program can take it meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A plain UDP socket on 127.0.0.1 at a port the system chooses.
class UdpPeer {
public:
    UdpPeer();
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int port() const { return m_port; }
    void sendTo(int port, const QByteArray& bytes);
    // The next datagram, and the port it came from; empty when none comes in time.
    QByteArray receive(int* fromPort = nullptr, int timeoutMs = 10000);

private:
    int m_fd = -1;
    int m_port = 0;
};

// Tries random high ports until start(port) succeeds: the port the start took, or 0. The
// socket engine cannot be asked for a port of the system's choosing.
int startOnFreePort(const std::function<bool(int port)>& start);

} // namespace testsupport
