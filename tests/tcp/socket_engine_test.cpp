// The socket engine with real sockets on 127.0.0.1: its own servers and client pools, and
// plain blocking sockets as peers where a test needs a peer that misbehaves on purpose.

#include "socket_engine_test_helpers.h"
#include "tcp/socket_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; reached only when something is broken.
constexpr auto kPatience = 30s;

struct Event {
    int code;
    uintptr_t handle;
    uint32_t bytes;
    uintptr_t bound;
    std::string data; // event 2: what TCP_Read gave during the event
    bool readDuringEvent; // TCP_Read gave a buffer during the event
};

// Collects the events of one server or client pool; the test thread waits on it.
class Recorder {
public:
    // Runs on the worker inside the callback, after the event is recorded.
    std::function<void(const Event&)> onEvent;

    static int callback(uintptr_t, int code, uintptr_t handle, uint32_t bytes, uintptr_t user, uintptr_t bound)
    {
        auto* self = reinterpret_cast<Recorder*>(user);
        const char* data = TCP_Read(handle);
        Event event {code, handle, bytes, bound, {}, data != nullptr};
        if (code == kEngineReceived && data)
            event.data.assign(data, bytes);
        {
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_events.push_back(event);
        }
        self->m_changed.notify_all();
        if (self->onEvent)
            self->onEvent(event);
        return 0;
    }

    uintptr_t user() { return reinterpret_cast<uintptr_t>(this); }

    bool waitFor(const std::function<bool(const std::vector<Event>&)>& condition)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kPatience, [&] { return condition(m_events); });
    }

    bool waitForCount(int code, size_t count)
    {
        return waitFor([&](const std::vector<Event>& events) { return countOf(events, code) >= count; });
    }

    std::vector<Event> events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }

    static size_t countOf(const std::vector<Event>& events, int code, uintptr_t handle = 0)
    {
        size_t n = 0;
        for (const Event& e : events)
            n += e.code == code && (handle == 0 || e.handle == handle);
        return n;
    }

    size_t count(int code, uintptr_t handle = 0) { return countOf(events(), code, handle); }

    static std::string receivedFrom(const std::vector<Event>& events, uintptr_t handle)
    {
        std::string all;
        for (const Event& e : events)
            if (e.code == kEngineReceived && e.handle == handle)
                all += e.data;
        return all;
    }

    std::string received(uintptr_t handle) { return receivedFrom(events(), handle); }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// A server whose events go to the recorder, on a port nobody uses.
uintptr_t listenFor(Recorder& recorder, uint32_t slots, uint16_t* port, SocketHook hook = nullptr)
{
    return ::listenOnFreePort(hook, &Recorder::callback, slots, 1, recorder.user(), port);
}

// A plain blocking socket, the peer that does what a test needs.
class Peer {
public:
    Peer()
        : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
    }
    ~Peer() { close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    int fd() const { return m_fd; }

    bool connectTo(uint16_t port)
    {
        const sockaddr_in address = loopback(port);
        return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // Holds a port without listening on it: connects to it are refused.
    uint16_t bindWithoutListening()
    {
        const sockaddr_in address = loopback(0);
        if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return 0;
        return localPort();
    }
    uint16_t localPort() const
    {
        sockaddr_in address {};
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    bool sendAll(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    std::string receive(size_t count)
    {
        std::string bytes(count, '\0');
        size_t done = 0;
        while (done < count) {
            const ssize_t n = ::recv(m_fd, bytes.data() + done, count - done, 0);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        bytes.resize(done);
        return bytes;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Closes with a reset instead of an orderly close.
    void reset()
    {
        const linger abortive {1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        close();
    }

private:
    static sockaddr_in loopback(uint16_t port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int m_fd;
};

std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    std::mt19937 random(7);
    for (size_t i = 0; i < size; i += 4) {
        const uint32_t word = random();
        std::memcpy(bytes.data() + i, &word, std::min<size_t>(4, size - i));
    }
    return bytes;
}

// A server and a client pool of the engine, destroyed at the end of each test.
class SocketEngineTest : public ::testing::Test {
protected:
    void SetUp() override { SocketEngine_RaiseFileLimit(); }

    void TearDown() override
    {
        TCP_Client_Destroy(m_client);
        TCP_Server_Destroy(m_server);
    }

    void startServer(uint32_t slots)
    {
        m_server = listenFor(m_serverEvents, slots, &m_port);
        ASSERT_NE(m_server, 0u);
    }

    void startClient(uint32_t slots)
    {
        m_client = TCP_Client_Create(nullptr, &Recorder::callback, slots, 1, m_clientEvents.user());
        ASSERT_NE(m_client, 0u);
    }

    // Connects one client slot to the server and waits until both sides have event 1.
    // Returns the client handle; the server's is the last event 1 it recorded. A slot whose
    // connection just ended is given back by its worker right after the event, so a pool
    // with no other slot free is asked again until it has one.
    uintptr_t connectPair(uintptr_t bound = 0)
    {
        const size_t serverAccepts = m_serverEvents.count(kEngineConnected);
        uintptr_t handle = 0;
        for (const auto until = std::chrono::steady_clock::now() + kPatience;
             !handle && std::chrono::steady_clock::now() < until; std::this_thread::yield())
            handle = TCP_Client_Connect(m_client, "127.0.0.1", m_port, bound);
        EXPECT_NE(handle, 0u);
        EXPECT_TRUE(m_clientEvents.waitFor([&](const std::vector<Event>& events) {
            return Recorder::countOf(events, kEngineConnected, handle)
                   > Recorder::countOf(events, kEngineClosed, handle);
        }));
        EXPECT_TRUE(m_serverEvents.waitForCount(kEngineConnected, serverAccepts + 1));
        return handle;
    }

    uintptr_t lastServerConnection()
    {
        uintptr_t handle = 0;
        for (const Event& e : m_serverEvents.events())
            if (e.code == kEngineConnected)
                handle = e.handle;
        return handle;
    }

    Recorder m_serverEvents;
    Recorder m_clientEvents;
    uintptr_t m_server = 0;
    uintptr_t m_client = 0;
    uint16_t m_port = 0;
};

TEST_F(SocketEngineTest, ExchangesDataBothWaysWithBoundValuesAndPeerInfo)
{
    startServer(4);
    startClient(4);
    // The server answers every arrival with the same bytes, kept alive until event 3.
    std::mutex echoLock;
    std::list<std::string> echoes;
    m_serverEvents.onEvent = [&](const Event& e) {
        if (e.code == kEngineConnected)
            TCP_BindData(e.handle, 0x5EED);
        if (e.code == kEngineReceived) {
            std::lock_guard<std::mutex> guard(echoLock);
            echoes.push_back(e.data);
            EXPECT_NE(TCP_Write(e.handle, echoes.back().data(), uint32_t(echoes.back().size())), 0u);
        }
    };

    const uintptr_t client = connectPair(0xB0B);
    const uintptr_t server = lastServerConnection();
    const std::string hello = "hello, engine";
    const uintptr_t send = TCP_Write(client, hello.data(), uint32_t(hello.size()));
    ASSERT_NE(send, 0u);
    ASSERT_TRUE(m_clientEvents.waitFor(
        [&](const std::vector<Event>& events) { return Recorder::receivedFrom(events, client) == hello; }));

    // Send events carry the send handle and its byte count; TCP_Read gives nothing for it.
    const std::vector<Event> clientEvents = m_clientEvents.events();
    auto sent
        = std::find_if(clientEvents.begin(), clientEvents.end(), [](const Event& e) { return e.code == kEngineSent; });
    ASSERT_NE(sent, clientEvents.end());
    EXPECT_EQ(sent->handle, send);
    EXPECT_EQ(sent->bytes, hello.size());
    EXPECT_FALSE(sent->readDuringEvent);
    EXPECT_EQ(sent->bound, 0xB0Bu);
    for (const Event& e : clientEvents)
        EXPECT_EQ(e.bound, 0xB0Bu) << "event " << e.code;
    EXPECT_EQ(m_serverEvents.received(server), hello);
    const std::vector<Event> serverEvents = m_serverEvents.events();
    auto arrival = std::find_if(serverEvents.begin(), serverEvents.end(),
                                [](const Event& e) { return e.code == kEngineReceived; });
    ASSERT_NE(arrival, serverEvents.end());
    EXPECT_EQ(arrival->bound, 0x5EEDu);

    // The server sees the client's own address and port.
    sockaddr_in local {};
    socklen_t length = sizeof local;
    ASSERT_EQ(getsockname(TCP_GetSocket(client), reinterpret_cast<sockaddr*>(&local), &length), 0);
    ClientInfo info {nullptr, 0};
    TCP_Server_GetClientInfo(m_server, server, &info);
    ASSERT_NE(info.address, nullptr);
    EXPECT_STREQ(info.address, "127.0.0.1");
    EXPECT_EQ(info.port, ntohs(local.sin_port));
    // Another owner's handle is not this server's connection.
    ClientInfo untouched {nullptr, 0};
    TCP_Server_GetClientInfo(m_server, client, &untouched);
    EXPECT_EQ(untouched.address, nullptr);

    // The client closes: both sides end the connection; the bound value is cleared after it,
    // and the server's slot, waiting for a peer again, leaves the info unchanged.
    TCP_CloseSocket(client);
    ASSERT_TRUE(m_clientEvents.waitForCount(kEngineClosed, 1));
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineClosed, 1));
    EXPECT_EQ(TCP_Read(client), nullptr);
    ClientInfo waiting {nullptr, 0};
    TCP_Server_GetClientInfo(m_server, server, &waiting);
    EXPECT_EQ(waiting.address, nullptr);
    const uintptr_t again = connectPair(0);
    const std::vector<Event> later = m_serverEvents.events();
    auto accepted
        = std::find_if(later.rbegin(), later.rend(), [](const Event& e) { return e.code == kEngineConnected; });
    ASSERT_NE(accepted, later.rend());
    EXPECT_EQ(accepted->bound, 0u) << "the slot's bound value was cleared after its last connection ended";
    TCP_CloseSocket(again);
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineClosed, 2));
}

TEST_F(SocketEngineTest, PeerBeyondTheSlotsWaitsAndEntersWhenOneLeaves)
{
    constexpr uint32_t kSlots = 100;
    startServer(kSlots);
    startClient(kSlots + 1);
    std::vector<uintptr_t> clients;
    for (uint32_t i = 0; i <= kSlots; ++i) {
        clients.push_back(TCP_Client_Connect(m_client, "127.0.0.1", m_port, i + 1));
        ASSERT_NE(clients.back(), 0u);
    }
    // All 101 connect (the listen backlog completes them) and each says which one it is.
    ASSERT_TRUE(m_clientEvents.waitForCount(kEngineConnected, kSlots + 1));
    for (uint32_t i = 0; i <= kSlots; ++i)
        ASSERT_NE(TCP_Write(clients[i], &clients[i], sizeof clients[i]), 0u);
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineReceived, kSlots));
    ASSERT_TRUE(m_clientEvents.waitForCount(kEngineSent, kSlots + 1));
    EXPECT_EQ(m_serverEvents.count(kEngineConnected), kSlots);

    // One of the served peers leaves; the waiting one is taken into the freed slot.
    const uintptr_t leaving = m_serverEvents.events().front().handle;
    TCP_CloseSocket(leaving);
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineReceived, kSlots + 1));
    const std::vector<Event> events = m_serverEvents.events();
    EXPECT_EQ(Recorder::countOf(events, kEngineConnected), kSlots + 1);
    EXPECT_EQ(events.back().handle, leaving) << "the slot that was freed takes the waiting peer";
    int live = 0;
    int most = 0;
    for (const Event& e : events) {
        live += e.code == kEngineConnected ? 1 : e.code == kEngineClosed ? -1 : 0;
        most = std::max(most, live);
    }
    EXPECT_EQ(most, int(kSlots));
}

TEST_F(SocketEngineTest, FullPoolRefusesAndRefusedPortFreesTheSlot)
{
    startServer(4);
    startClient(1);
    Peer holder;
    const uint16_t closedPort = holder.bindWithoutListening();
    ASSERT_NE(closedPort, 0);

    // Nobody listens: a handle, then event -1 for it, and the slot is free again.
    const uintptr_t refused = TCP_Client_Connect(m_client, "127.0.0.1", closedPort, 7);
    ASSERT_NE(refused, 0u);
    ASSERT_TRUE(m_clientEvents.waitForCount(kEngineConnectFailed, 1));
    EXPECT_EQ(m_clientEvents.events().back().handle, refused);
    EXPECT_EQ(m_clientEvents.events().back().bound, 7u);

    // The only slot is taken again, the same handle; a second connect finds no slot.
    const uintptr_t taken = connectPair();
    EXPECT_EQ(taken, refused);
    EXPECT_EQ(TCP_Client_Connect(m_client, "127.0.0.1", m_port, 0), 0u);

    // Closed, the slot serves the next connection under the same handle.
    TCP_CloseSocket(taken);
    ASSERT_TRUE(m_clientEvents.waitForCount(kEngineClosed, 1));
    EXPECT_EQ(TCP_Read(taken), nullptr);
    EXPECT_EQ(connectPair(), taken);
    // The refused connect raised nothing: every event belongs to the one handle.
    for (const Event& e : m_clientEvents.events())
        EXPECT_EQ(e.handle, taken) << "event " << e.code;
    EXPECT_EQ(m_clientEvents.count(kEngineConnectFailed), 1u);
}

TEST_F(SocketEngineTest, LargeArrivalComesInEventsOfAtMostTheBufferSizeAndAllBeforeTheEnd)
{
    startServer(2);
    Peer peer;
    ASSERT_TRUE(peer.connectTo(m_port));
    // Sent in one go and closed at once: the end may arrive with the last bytes.
    const std::string bytes = pattern(20000);
    ASSERT_TRUE(peer.sendAll(bytes));
    peer.close();
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineClosed, 1));
    const uintptr_t server = lastServerConnection();
    EXPECT_EQ(m_serverEvents.received(server), bytes);
    size_t arrivals = 0;
    for (const Event& e : m_serverEvents.events()) {
        if (e.code == kEngineReceived) {
            ++arrivals;
            EXPECT_GE(e.bytes, 1u);
            EXPECT_LE(e.bytes, 8192u);
            EXPECT_EQ(e.data.size(), e.bytes);
        }
    }
    EXPECT_GE(arrivals, 3u);
    EXPECT_EQ(m_serverEvents.events().back().code, kEngineClosed);
}

// Sends still pending when the connection ends, however it ends, have their events before
// the end: failed where the connection broke, complete where the peer only stopped sending
// and still reads.
enum class Ending { EngineCloses, PeerResets, PeerStopsSending };
struct PendingCase {
    const char* name;
    Ending ending;
    int sendEvent; // what the pending sends end with
};

void PrintTo(const PendingCase& pendingCase, std::ostream* out)
{
    *out << pendingCase.name;
}

class PendingSendTest : public SocketEngineTest, public ::testing::WithParamInterface<PendingCase> { };

TEST_P(PendingSendTest, SendEventsComeBeforeTheEnd)
{
    startServer(2);
    Peer peer;
    ASSERT_TRUE(peer.connectTo(m_port));
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineConnected, 1));
    const uintptr_t server = lastServerConnection();
    // Far more than the loopback buffers hold, so it is still going out when the end comes.
    const std::string big = pattern(32 << 20);
    const uintptr_t send = TCP_Write(server, big.data(), uint32_t(big.size()));
    ASSERT_NE(send, 0u);
    const std::string small = "after";
    const uintptr_t second = TCP_Write(server, small.data(), uint32_t(small.size()));
    ASSERT_NE(second, 0u);
    switch (GetParam().ending) {
    case Ending::EngineCloses:
        TCP_CloseSocket(server);
        break;
    case Ending::PeerResets:
        peer.reset();
        break;
    case Ending::PeerStopsSending:
        ASSERT_EQ(shutdown(peer.fd(), SHUT_WR), 0);
        EXPECT_EQ(peer.receive(big.size() + small.size()), big + small);
        break;
    }
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineClosed, 1));
    std::vector<int> order;
    for (const Event& e : m_serverEvents.events()) {
        if (e.handle == send || e.handle == second) {
            EXPECT_EQ(e.code, GetParam().sendEvent);
            order.push_back(e.handle == send ? 1 : 2);
        }
        if (e.code == kEngineClosed)
            order.push_back(0);
    }
    EXPECT_EQ(order, (std::vector<int> {1, 2, 0}));
    EXPECT_EQ(TCP_Write(server, small.data(), uint32_t(small.size())), 0u) << "a closed slot takes no send";
}

INSTANTIATE_TEST_SUITE_P(Close, PendingSendTest,
                         ::testing::Values(PendingCase {"EngineCloses", Ending::EngineCloses, kEngineSendFailed},
                                           PendingCase {"PeerResets", Ending::PeerResets, kEngineSendFailed},
                                           PendingCase {"PeerStopsSending", Ending::PeerStopsSending, kEngineSent}),
                         [](const ::testing::TestParamInfo<PendingCase>& info) { return info.param.name; });

TEST_F(SocketEngineTest, DestroyWithOpenConnectionsRaisesNothingAndClosesEverything)
{
    const int before = openDescriptors();
    startServer(3);
    startClient(3);
    connectPair();
    connectPair();
    // A peer that never reads, with a send to it that cannot finish.
    Peer outsider;
    ASSERT_TRUE(outsider.connectTo(m_port));
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineConnected, 3));
    const std::string pending(32 << 20, 'p');
    ASSERT_NE(TCP_Write(lastServerConnection(), pending.data(), uint32_t(pending.size())), 0u);

    const size_t clientEvents = m_clientEvents.events().size();
    TCP_Client_Destroy(m_client);
    m_client = 0;
    EXPECT_EQ(m_clientEvents.events().size(), clientEvents) << "no event for the pool's open connections";
    // The server sees those peers leave as usual.
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineClosed, 2));
    const size_t serverEvents = m_serverEvents.events().size();
    TCP_Server_Destroy(m_server);
    m_server = 0;
    EXPECT_EQ(m_serverEvents.events().size(), serverEvents) << "no end and no failed send for the open connection";
    outsider.close();
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(SocketEngineTest, HookIsToldOfEverySocketAndCanRefuse)
{
    static std::atomic<int> created {0};
    static std::atomic<int> closed {0};
    static std::atomic<bool> refuse {false};
    created = closed = 0;
    SocketHook hook = [](int isCreated, int socket) -> int {
        EXPECT_GE(socket, 0);
        (isCreated ? created : closed)++;
        return refuse && isCreated ? 0 : 1;
    };
    uint16_t port = 0;
    const uintptr_t server = listenFor(m_serverEvents, 2, &port, hook);
    ASSERT_NE(server, 0u);
    const uintptr_t client = TCP_Client_Create(hook, &Recorder::callback, 2, 1, m_clientEvents.user());
    ASSERT_NE(client, 0u);
    EXPECT_EQ(created, 3); // the listening socket and one per client slot
    const uintptr_t handle = TCP_Client_Connect(client, "127.0.0.1", port, 0);
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineConnected, 1));
    ASSERT_TRUE(m_clientEvents.waitForCount(kEngineConnected, 1));
    TCP_CloseSocket(handle);
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineClosed, 1));
    ASSERT_TRUE(m_clientEvents.waitForCount(kEngineClosed, 1));
    TCP_Client_Destroy(client);
    TCP_Server_Destroy(server);
    EXPECT_EQ(created.load(), closed.load());
    EXPECT_GE(created, 5); // and the accepted socket, and the client slot's replacement

    refuse = true;
    EXPECT_EQ(TCP_Server_Create("127.0.0.1", port, hook, &Recorder::callback, 2, 1, 0), 0u);
    EXPECT_EQ(TCP_Client_Create(hook, &Recorder::callback, 2, 1, 0), 0u);
    EXPECT_EQ(created.load(), closed.load());
}

TEST_F(SocketEngineTest, BadArgumentsGiveZeroAndDoNothing)
{
    startServer(1);
    startClient(1);
    EventCallback callback = &Recorder::callback;
    char byte = 0;
    EXPECT_EQ(TCP_Server_Create(nullptr, 30000, nullptr, callback, 1, 1, 0), 0u);
    EXPECT_EQ(TCP_Server_Create("127.0.0.1", 0, nullptr, callback, 1, 1, 0), 0u);
    EXPECT_EQ(TCP_Server_Create("127.0.0.1", 30000, nullptr, nullptr, 1, 1, 0), 0u);
    EXPECT_EQ(TCP_Server_Create("127.0.0.1", 30000, nullptr, callback, 0, 1, 0), 0u);
    EXPECT_EQ(TCP_Server_Create("127.0.0.1", 30000, nullptr, callback, 1, 0, 0), 0u);
    EXPECT_EQ(TCP_Server_Create("not an address", 30000, nullptr, callback, 1, 1, 0), 0u);
    EXPECT_EQ(TCP_Server_Create("127.0.0.1", m_port, nullptr, callback, 1, 1, 0), 0u) << "the port is taken";
    EXPECT_EQ(TCP_Client_Create(nullptr, nullptr, 1, 1, 0), 0u);
    EXPECT_EQ(TCP_Client_Create(nullptr, callback, 0, 1, 0), 0u);
    EXPECT_EQ(TCP_Client_Create(nullptr, callback, 1, 0, 0), 0u);
    EXPECT_EQ(TCP_Client_Connect(0, "127.0.0.1", m_port, 0), 0u);
    EXPECT_EQ(TCP_Client_Connect(m_client, nullptr, m_port, 0), 0u);
    EXPECT_EQ(TCP_Client_Connect(m_client, "127.0.0.1", 0, 0), 0u);
    EXPECT_EQ(TCP_Client_Connect(m_client, "localhost", m_port, 0), 0u);
    EXPECT_EQ(TCP_Client_Connect(m_server, "127.0.0.1", m_port, 0), 0u) << "a server is no client pool";
    EXPECT_EQ(TCP_Write(0, &byte, 1), 0u);
    EXPECT_EQ(TCP_Read(0), nullptr);
    EXPECT_EQ(TCP_GetSocket(0), -1);
    EXPECT_EQ(TCP_GetCriticalSection(0), nullptr);
    TCP_BindData(0, 1);
    TCP_CloseSocket(0);
    TCP_Server_GetClientInfo(0, 0, nullptr);
    TCP_Server_Destroy(0);
    TCP_Client_Destroy(0);
    TCP_Server_Destroy(m_client) /* not a server: nothing happens */;
    EXPECT_EQ(UDP_Create(nullptr, 0, nullptr, nullptr, 1, 0), 0u);
    EXPECT_EQ(UDP_Write(0, &byte, 1, "127.0.0.1", 1), 0u);
    EXPECT_EQ(UDP_Read(0, nullptr, nullptr), nullptr);
    UDP_Destroy(0);
    // Destroy from inside the server's own event would wait for itself: it does nothing.
    m_serverEvents.onEvent = [this](const Event& e) {
        if (e.code == kEngineConnected)
            TCP_Server_Destroy(m_server);
    };
    // The pool is still whole: its one slot connects, and the server still serves it.
    EXPECT_NE(connectPair(), 0u);
    // A send on a slot that is connecting or idle is refused.
    const uintptr_t idle = lastServerConnection();
    TCP_CloseSocket(idle);
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineClosed, 1));
    EXPECT_EQ(TCP_Write(idle, &byte, 1), 0u);
    EXPECT_EQ(TCP_Read(idle), nullptr);
    EXPECT_EQ(TCP_GetSocket(idle), -1);
}

TEST_F(SocketEngineTest, CriticalSectionKeepsTheSlotsEventsOut)
{
    startServer(1);
    startClient(1);
    const uintptr_t client = connectPair();
    const uintptr_t server = lastServerConnection();
    pthread_mutex_t* lock = TCP_GetCriticalSection(server);
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(pthread_mutex_lock(lock), 0);
    ASSERT_EQ(pthread_mutex_lock(lock), 0) << "the lock is re-entrant";
    const char byte = 'z';
    ASSERT_NE(TCP_Write(client, &byte, 1), 0u);
    ASSERT_TRUE(m_clientEvents.waitForCount(kEngineSent, 1));
    // The arrival waits behind the lock; the event comes once it is released.
    const size_t whileHeld = m_serverEvents.count(kEngineReceived);
    pthread_mutex_unlock(lock);
    pthread_mutex_unlock(lock);
    EXPECT_EQ(whileHeld, 0u);
    ASSERT_TRUE(m_serverEvents.waitForCount(kEngineReceived, 1));
    EXPECT_EQ(m_serverEvents.received(server), "z");
}

TEST(SocketEngineUdp, DatagramsTravelBothWaysWithTheirSender)
{
    // The hook hands out each endpoint's socket; its port is known once it is bound.
    static std::mutex socketsLock;
    static std::vector<int> sockets;
    SocketHook hook = [](int created, int socket) -> int {
        std::lock_guard<std::mutex> guard(socketsLock);
        if (created)
            sockets.push_back(socket);
        return 1;
    };
    auto portOf = [](int socket) {
        sockaddr_in local {};
        socklen_t length = sizeof local;
        getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    };
    struct Side {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::string> datagrams;
        std::vector<uint16_t> senders;
        int sent = 0;
        static int callback(uintptr_t, int event, uintptr_t operation, uint32_t bytes, uintptr_t user)
        {
            auto* side = reinterpret_cast<Side*>(user);
            std::lock_guard<std::mutex> guard(side->lock);
            if (event == kEngineReceived) {
                const char* address = nullptr;
                uint16_t port = 0;
                const char* data = UDP_Read(operation, &address, &port);
                EXPECT_STREQ(address, "127.0.0.1");
                side->datagrams.emplace_back(data, bytes);
                side->senders.push_back(port);
            } else if (event == kEngineSent) {
                const char* address = nullptr;
                uint16_t port = 0;
                EXPECT_EQ(UDP_Read(operation, &address, &port), nullptr) << "a send has no datagram to read";
                ++side->sent;
            }
            side->changed.notify_all();
            return 0;
        }
        bool waitFor(size_t datagrams, int sends)
        {
            std::unique_lock<std::mutex> guard(lock);
            return changed.wait_for(guard, kPatience,
                                    [&] { return this->datagrams.size() >= datagrams && sent >= sends; });
        }
    };
    Side a;
    Side b;
    const uintptr_t udpA = UDP_Create("127.0.0.1", 0, hook, &Side::callback, 2, reinterpret_cast<uintptr_t>(&a));
    const uintptr_t udpB = UDP_Create("127.0.0.1", 0, hook, &Side::callback, 1, reinterpret_cast<uintptr_t>(&b));
    ASSERT_NE(udpA, 0u);
    ASSERT_NE(udpB, 0u);
    ASSERT_EQ(sockets.size(), 2u);
    const std::vector<uint16_t> ports = {portOf(sockets[0]), portOf(sockets[1])};
    const std::string ping = "ping";
    const std::string pong(5000, 'o');
    ASSERT_NE(UDP_Write(udpA, ping.data(), uint32_t(ping.size()), "127.0.0.1", ports[1]), 0u);
    ASSERT_TRUE(b.waitFor(1, 0));
    ASSERT_TRUE(a.waitFor(0, 1));
    EXPECT_EQ(b.datagrams[0], ping);
    EXPECT_EQ(b.senders[0], ports[0]);
    ASSERT_NE(UDP_Write(udpB, pong.data(), uint32_t(pong.size()), "127.0.0.1", b.senders[0]), 0u);
    ASSERT_TRUE(a.waitFor(1, 1));
    EXPECT_EQ(a.datagrams[0], pong);
    EXPECT_EQ(a.senders[0], ports[1]);
    UDP_Destroy(udpA);
    UDP_Destroy(udpB);
}

TEST(SocketEngineExports, OrdinalsGiveTheFunctions)
{
    const std::vector<void*> expected = {
        reinterpret_cast<void*>(&TCP_BindData),
        reinterpret_cast<void*>(&TCP_Client_Connect),
        reinterpret_cast<void*>(&TCP_Client_Create),
        reinterpret_cast<void*>(&TCP_Client_Destroy),
        reinterpret_cast<void*>(&TCP_CloseSocket),
        reinterpret_cast<void*>(&TCP_GetCriticalSection),
        reinterpret_cast<void*>(&TCP_GetSocket),
        reinterpret_cast<void*>(&TCP_Read),
        reinterpret_cast<void*>(&TCP_Server_Create),
        reinterpret_cast<void*>(&TCP_Server_Destroy),
        reinterpret_cast<void*>(&TCP_Server_GetClientInfo),
        reinterpret_cast<void*>(&TCP_Write),
        reinterpret_cast<void*>(&UDP_Create),
        reinterpret_cast<void*>(&UDP_Destroy),
        reinterpret_cast<void*>(&UDP_Read),
        reinterpret_cast<void*>(&UDP_Write),
    };
    for (int ordinal = 1; ordinal <= 16; ++ordinal)
        EXPECT_EQ(SocketEngine_Export(ordinal), expected[size_t(ordinal - 1)]) << "ordinal " << ordinal;
    EXPECT_EQ(SocketEngine_Export(0), nullptr);
    EXPECT_EQ(SocketEngine_Export(17), nullptr);

    rlimit limit {};
    const uint64_t raised = SocketEngine_RaiseFileLimit();
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(raised, limit.rlim_cur);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
}

} // namespace
