#include "tcp/tcp_client_object.h"
#include "tcp/tcp_event_handler.h"
#include "tcp/tcp_server_object.h"

#include "support/socket_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using testsupport::SocketListener;
using testsupport::SocketPeer;

struct Event {
    int event;
    quintptr handle;
    quintptr send;
    quint32 bytes;
    int socket;
    qintptr tag;
    qintptr userValue;
    QByteArray data;
};

// Records the events a TCP object hands to its handler, and waits for them.
class Recorder {
public:
    // The handler; reads the data of event 2 through read while the event lasts.
    TcpEventHandler handler(std::function<QByteArray(quintptr, int)> read)
    {
        return [this, read](const TcpEventInfo& info) {
            Event e {info.event, info.handle, info.send, info.bytes, info.socket, info.tag, info.userValue, {}};
            if (info.event == kTcpReceived)
                e.data = read(info.handle, int(info.bytes));
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(e);
            m_changed.notify_all();
        };
    }

    // The first recorded event with the code (from the start, or after the given one).
    Event waitFor(int event, size_t after = 0)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        Event found {-100, 0, 0, 0, -1, 0, 0, {}};
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (size_t i = after; i < m_events.size(); ++i) {
                if (m_events[i].event == event) {
                    found = m_events[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // All bytes received on the handle, once count of them have come.
    QByteArray waitForData(quintptr handle, qsizetype count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        QByteArray data;
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            data.clear();
            for (const Event& e : m_events) {
                if (e.event == kTcpReceived && e.handle == handle)
                    data += e.data;
            }
            return data.size() >= count;
        });
        return data;
    }

    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

class TcpObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            server.Create(100, 1, serverEvents.handler([this](quintptr h, int n) { return server.Read(h, n); }), 77));
        ASSERT_TRUE(
            client.Create(16, 1, clientEvents.handler([this](quintptr h, int n) { return client.Read(h, n); })));
        port = testsupport::startOnFreePort([this](int p) { return server.Start(p, QString()); });
        ASSERT_NE(port, 0);
    }

    Recorder serverEvents;
    Recorder clientEvents;
    TcpServerObject server;
    TcpClientObject client;
    int port = 0;
};

TEST_F(TcpObjectsTest, ClientAndServerTalk)
{
    const quintptr connecting = client.Connect(QStringLiteral("127.0.0.1"), port, 42);
    ASSERT_NE(connecting, 0u);
    const Event connected = clientEvents.waitFor(kTcpConnected);
    EXPECT_EQ(connected.handle, connecting);
    EXPECT_EQ(connected.tag, 42);
    EXPECT_GE(connected.socket, 0);
    const Event accepted = serverEvents.waitFor(kTcpConnected);
    EXPECT_EQ(accepted.userValue, 77);
    EXPECT_EQ(server.ConnectionCount(), 1);

    // The server reports the port the client connects from.
    QString address;
    int peerPort = 0;
    server.GetClientInfo(accepted.handle, &address, &peerPort);
    EXPECT_EQ(address, "127.0.0.1");
    sockaddr_in own {};
    socklen_t length = sizeof own;
    getsockname(connected.socket, reinterpret_cast<sockaddr*>(&own), &length);
    EXPECT_EQ(peerPort, ntohs(own.sin_port));

    // The bytes given to Write may go at once: the object sends its own copy.
    ASSERT_TRUE(client.Write(connecting, QByteArray(20000, 'x') + "end"));
    EXPECT_EQ(serverEvents.waitForData(accepted.handle, 20003), QByteArray(20000, 'x') + "end");
    // A send's events name the connection it went out on, as every other event does, and the
    // send beside it.
    const Event sent = clientEvents.waitFor(kTcpSent);
    EXPECT_EQ(sent.bytes, 20003u);
    EXPECT_EQ(sent.tag, 42);
    EXPECT_EQ(sent.handle, connecting);
    EXPECT_NE(sent.send, 0u);
    EXPECT_EQ(sent.socket, connected.socket);
    ASSERT_TRUE(server.Write(accepted.handle, "back"));
    EXPECT_EQ(clientEvents.waitForData(connecting, 4), "back");
    const Event serverSent = serverEvents.waitFor(kTcpSent);
    EXPECT_EQ(serverSent.bytes, 4u);
    EXPECT_EQ(serverSent.handle, accepted.handle);
    // A send's copy is gone by the time its handler runs.
    EXPECT_EQ(client.PendingSends(), 0);
    EXPECT_EQ(server.PendingSends(), 0);

    client.Disconnect(connecting);
    EXPECT_EQ(clientEvents.waitFor(kTcpClosed).handle, connecting);
    EXPECT_EQ(serverEvents.waitFor(kTcpClosed).handle, accepted.handle);
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_FALSE(client.Write(connecting, "late")); // the engine refuses a closed connection
}

TEST_F(TcpObjectsTest, HandlesThatNameNoConnectionDoNothing)
{
    const quintptr none = quintptr(-1);
    client.Disconnect(none);
    client.Disconnect(0);
    EXPECT_TRUE(client.Read(none, 10).isEmpty());
    EXPECT_FALSE(client.Write(none, "x"));
    EXPECT_FALSE(client.Write(0, "x"));
    EXPECT_EQ(client.Connect(QStringLiteral("127.0.0.1"), 0, 1), 0u);
    EXPECT_EQ(client.Connect(QStringLiteral("127.0.0.1"), 70000, 1), 0u);
    EXPECT_EQ(client.Connect(QString(), port, 1), 0u);
    EXPECT_EQ(client.Connect(QStringLiteral("localhost"), port, 1), 0u); // names are resolved before
    EXPECT_EQ(clientEvents.count(), 0u);
}

TEST_F(TcpObjectsTest, AFailedConnectReportsTheTag)
{
    const testsupport::RefusingPort refusing;
    const quintptr handle = client.Connect(QStringLiteral("127.0.0.1"), refusing.port(), 9);
    ASSERT_NE(handle, 0u);
    const Event failed = clientEvents.waitFor(kTcpConnectFailed);
    EXPECT_EQ(failed.handle, handle);
    EXPECT_EQ(failed.tag, 9);
}

// A peer that connects the moment the server listens is reported before Start returns; the
// handler can still ask who it is.
TEST_F(TcpObjectsTest, APeerThatComesAtOnceIsKnown)
{
    server.Stop();
    std::atomic<int> peerPort {0};
    std::thread peer([&] {
        SocketPeer socket;
        for (int attempt = 0; attempt < 20000 && !socket.connectTo(port); ++attempt) { }
        peerPort = socket.localPort();
        socket.waitForClose();
    });
    Recorder events;
    TcpServerObject fresh;
    QString address;
    int reported = -1;
    fresh.Create(
        4, 1,
        [&](const TcpEventInfo& info) {
            if (info.event == kTcpConnected)
                fresh.GetClientInfo(info.handle, &address, &reported);
            events.handler({})(info);
        },
        0);
    ASSERT_TRUE(fresh.Start(port, QString()));
    events.waitFor(kTcpConnected);
    fresh.Stop();
    peer.join();
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(reported, peerPort);
}

TEST_F(TcpObjectsTest, ServerStopsAndStartsAgainOnItsPort)
{
    SocketPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    serverEvents.waitFor(kTcpConnected);
    EXPECT_TRUE(server.IsRunning());
    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_TRUE(peer.waitForClose());
    EXPECT_FALSE(server.Write(1, "x"));

    // Listening again, with the same slots, on all interfaces.
    ASSERT_TRUE(server.Start(port, QString()));
    const size_t before = serverEvents.count();
    ASSERT_TRUE(peer.connectTo(port));
    const Event accepted = serverEvents.waitFor(kTcpConnected, before);
    ASSERT_EQ(accepted.event, kTcpConnected);
    ASSERT_TRUE(server.Write(accepted.handle, "hi"));
    EXPECT_EQ(peer.receive(2), "hi");
    peer.close();
    EXPECT_EQ(serverEvents.waitFor(kTcpClosed, before).handle, accepted.handle);

    // A port already taken: the server does not run.
    TcpServerObject second;
    second.Create(1, 1, {}, 0);
    EXPECT_FALSE(second.Start(port, QString()));
    EXPECT_FALSE(second.IsRunning());
}

} // namespace
