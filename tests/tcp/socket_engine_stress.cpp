// Stress run of the socket engine: a client pool of 1,024 slots against a server of 100
// slots on 127.0.0.1, all 1,024 connected at once (the peers beyond the server's slots wait
// in the listen backlog). Each connection sends a stream of its own in chunks split at
// random points; the server echoes every arrival and the client checks every byte that
// comes back against what it sent. Some connections end with a reset from the client or
// from the server (SO_LINGER 0), and every connection that ends is replaced by a new one
// until the run's total is reached. At the end every slot must be idle, every socket the
// engine made must be closed or belong to an idle client slot, and no byte may be lost or
// out of order on a connection that was not reset.
//
// socket_engine_stress --short   the run of the test suite
// socket_engine_stress           the full run (`make stress`)
// Options: --connections N, --total N, --max-stream BYTES, --threads N, --seed N.

#include "socket_engine_test_helpers.h"
#include "tcp/socket_engine.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    uint32_t connections = 1024;
    uint32_t serverSlots = 100;
    uint64_t total = 30000;
    uint32_t maxStream = 256 * 1024;
    uint32_t threads = 2;
    uint64_t seed = 0;
    std::chrono::seconds limit {1800};
};

// What a connection does at its end; the stream's first byte names it for the server.
enum Ending : uint8_t { kGraceful = 0, kClientReset = 1, kServerReset = 2 };

uint64_t splitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void resetAndClose(uintptr_t handle)
{
    const int socket = TCP_GetSocket(handle);
    if (socket >= 0) {
        const linger abortive {1, 0};
        setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    TCP_CloseSocket(handle);
}

// Failures from any thread; the first few are printed.
class Failures {
public:
    void add(const char* what, uint64_t stream = 0)
    {
        if (m_count.fetch_add(1) < 10)
            std::fprintf(stderr, "FAILED: %s (stream %llu)\n", what, static_cast<unsigned long long>(stream));
    }
    uint64_t count() const { return m_count.load(); }

private:
    std::atomic<uint64_t> m_count {0};
};

Failures g_failures;

// Counts the live sockets of one owner through the engine's socket hook.
template <int kOwner> struct SocketCount {
    static inline std::atomic<int> live {0};
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static int hook(int created, int)
    {
        live += created ? 1 : -1;
        std::lock_guard<std::mutex> guard(lock);
        changed.notify_all();
        return 1;
    }
    static bool waitFor(int count, std::chrono::seconds patience)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, patience, [&] { return live.load() == count; });
    }
};
using ServerSockets = SocketCount<0>;
using ClientSockets = SocketCount<1>;

// The server's side of one connection: echoes kept until their sends end, in order.
struct Echo {
    struct Pending {
        uintptr_t send;
        char* bytes;
    };
    std::deque<Pending> pending;
    uint64_t echoed = 0;
    int ending = -1;
    bool resetDone = false;
};

class EchoServer {
public:
    std::atomic<int> live {0};
    std::atomic<int> most {0};
    std::atomic<uint64_t> accepted {0};
    std::atomic<uint64_t> ended {0};
    std::atomic<uint64_t> resets {0};
    std::mutex lock;
    std::condition_variable changed;

    static int callback(uintptr_t, int event, uintptr_t handle, uint32_t bytes, uintptr_t user, uintptr_t bound)
    {
        auto* self = reinterpret_cast<EchoServer*>(user);
        auto* echo = reinterpret_cast<Echo*>(bound);
        switch (event) {
        case kEngineConnected: {
            if (bound != 0)
                g_failures.add("server: a new connection kept the bound value of the last");
            TCP_BindData(handle, reinterpret_cast<uintptr_t>(new Echo));
            const int now = ++self->live;
            int seen = self->most.load();
            while (now > seen && !self->most.compare_exchange_weak(seen, now)) { }
            ++self->accepted;
            break;
        }
        case kEngineReceived: {
            const char* data = TCP_Read(handle);
            if (!data || bytes == 0 || bytes > 8192) {
                g_failures.add("server: an arrival without its bytes, or larger than the buffer");
                break;
            }
            if (echo->ending < 0)
                echo->ending = uint8_t(data[0]) % 3;
            auto* copy = static_cast<char*>(std::malloc(bytes));
            std::memcpy(copy, data, bytes);
            const uintptr_t send = TCP_Write(handle, copy, bytes);
            if (send)
                echo->pending.push_back({send, copy});
            else
                std::free(copy); // only a connection that is failing refuses
            echo->echoed += bytes;
            if (echo->ending == kServerReset && echo->echoed >= 4096 && !echo->resetDone) {
                echo->resetDone = true;
                ++self->resets;
                resetAndClose(handle);
            }
            break;
        }
        case kEngineSent:
        case kEngineSendFailed:
            if (echo->pending.empty() || echo->pending.front().send != handle) {
                g_failures.add("server: a send ended out of order");
                break;
            }
            std::free(echo->pending.front().bytes);
            echo->pending.pop_front();
            break;
        case kEngineClosed:
            if (!echo->pending.empty())
                g_failures.add("server: the end came before the connection's sends had ended");
            delete echo;
            --self->live;
            ++self->ended;
            {
                std::lock_guard<std::mutex> guard(self->lock);
                self->changed.notify_all();
            }
            break;
        default:
            g_failures.add("server: an unexpected event");
        }
        return 0;
    }
};

// The client's side of one connection.
struct Stream {
    uint64_t id = 0;
    Ending ending = kGraceful;
    uint32_t resetAt = 0; // client reset: after this many bytes came back
    std::vector<char> bytes;
    uint32_t received = 0;
    std::deque<std::pair<uintptr_t, uint32_t>> sends; // handle, length
    uintptr_t handle = 0;
    bool closing = false;
};

class Streams {
public:
    Streams(const Options& options, uint16_t port)
        : m_options(options)
        , m_port(port)
        , m_remaining(options.total)
    {
    }

    // The pool is made with these streams as its user value, so it comes after them.
    void setClient(uintptr_t client) { m_client = client; }

    std::atomic<uint64_t> finished {0};
    std::atomic<uint64_t> resets {0};
    std::atomic<uint64_t> bytesChecked {0};
    std::atomic<uint64_t> checksConnected {0};
    std::mutex lock;
    std::condition_variable changed;

    // Starts a connection if the run's total allows one; false if the pool had no free slot
    // (a slot that just ended is freed right after its event), so a later end retries it.
    void startWaiting()
    {
        for (;;) {
            uint64_t waiting = m_waiting.load();
            if (waiting == 0)
                return;
            if (!m_waiting.compare_exchange_weak(waiting, waiting - 1))
                continue;
            if (!start()) {
                ++m_waiting;
                return;
            }
        }
    }

    // Asks for one more connection within the run's total.
    void want()
    {
        uint64_t remaining = m_remaining.load();
        while (remaining > 0 && !m_remaining.compare_exchange_weak(remaining, remaining - 1)) { }
        if (remaining > 0)
            ++m_waiting;
    }

    static int callback(uintptr_t, int event, uintptr_t handle, uint32_t bytes, uintptr_t user, uintptr_t bound)
    {
        auto* self = reinterpret_cast<Streams*>(user);
        auto* stream = reinterpret_cast<Stream*>(bound);
        if (!stream) {
            // The connections of the final check, which only take a slot each.
            if (event == kEngineConnected) {
                ++self->checksConnected;
                std::lock_guard<std::mutex> guard(self->lock);
                self->changed.notify_all();
            }
            return 0;
        }
        switch (event) {
        case kEngineConnected:
            stream->handle = handle;
            self->sendAll(stream);
            if (stream->ending == kClientReset && stream->resetAt == 0)
                self->reset(stream);
            break;
        case kEngineReceived: {
            const char* data = TCP_Read(handle);
            if (!data || bytes == 0 || bytes > 8192 || stream->received + bytes > stream->bytes.size()) {
                g_failures.add("client: an arrival without its bytes, too large, or beyond what was sent", stream->id);
                break;
            }
            if (std::memcmp(data, stream->bytes.data() + stream->received, bytes) != 0)
                g_failures.add("client: a byte came back changed or out of order", stream->id);
            stream->received += bytes;
            self->bytesChecked += bytes;
            if (stream->ending == kClientReset && stream->received >= stream->resetAt)
                self->reset(stream);
            else if (stream->received == stream->bytes.size() && !stream->closing) {
                stream->closing = true;
                TCP_CloseSocket(handle);
            }
            break;
        }
        case kEngineSent:
        case kEngineSendFailed:
            if (stream->sends.empty() || stream->sends.front().first != handle) {
                g_failures.add("client: a send ended out of order", stream->id);
                break;
            }
            if (event == kEngineSent && bytes != stream->sends.front().second)
                g_failures.add("client: a send ended with part of its bytes", stream->id);
            if (event == kEngineSendFailed && stream->ending == kGraceful)
                g_failures.add("client: a send failed on a connection that was not reset", stream->id);
            stream->sends.pop_front();
            break;
        case kEngineClosed:
            if (!stream->sends.empty())
                g_failures.add("client: the end came before the connection's sends had ended", stream->id);
            if (stream->ending == kGraceful && stream->received != stream->bytes.size())
                g_failures.add("client: a connection ended before all of its bytes came back", stream->id);
            self->finish(stream);
            break;
        case kEngineConnectFailed:
            g_failures.add("client: a connect to the server failed", stream->id);
            self->finish(stream);
            break;
        default:
            g_failures.add("client: an unexpected event", stream->id);
        }
        return 0;
    }

private:
    bool start()
    {
        auto* stream = new Stream;
        uint64_t state = m_options.seed ^ (m_nextId.fetch_add(1) * 0x2545F4914F6CDD1Dull);
        stream->id = splitMix(state);
        const uint64_t draw = splitMix(state);
        // Nine in ten end in order; the rest are reset by one side or the other.
        stream->ending = draw % 20 == 0 ? kClientReset : draw % 20 == 1 ? kServerReset : kGraceful;
        const uint32_t length = 1 + uint32_t(splitMix(state) % m_options.maxStream);
        stream->bytes.resize(length);
        for (uint32_t i = 0; i < length; i += 8) {
            const uint64_t word = splitMix(state);
            std::memcpy(stream->bytes.data() + i, &word, std::min<uint32_t>(8, length - i));
        }
        // The first byte tells the server how the connection ends.
        stream->bytes[0] = char((uint8_t(stream->bytes[0]) / 3) * 3 + stream->ending);
        stream->resetAt = uint32_t(splitMix(state) % length);
        const uintptr_t handle = TCP_Client_Connect(m_client, "127.0.0.1", m_port, reinterpret_cast<uintptr_t>(stream));
        if (!handle) {
            delete stream;
            return false;
        }
        return true;
    }

    void sendAll(Stream* stream)
    {
        uint64_t state = stream->id;
        uint32_t offset = 0;
        while (offset < stream->bytes.size()) {
            // Split points at random, from single bytes to pieces larger than a receive.
            const uint32_t most = 1u << (splitMix(state) % 16);
            const uint32_t size
                = std::min<uint32_t>(1 + uint32_t(splitMix(state) % most), uint32_t(stream->bytes.size()) - offset);
            const uintptr_t send = TCP_Write(stream->handle, stream->bytes.data() + offset, size);
            if (!send) {
                // The server resets such a connection once it has echoed a little, which
                // may come while these sends are still being handed over.
                if (stream->ending != kServerReset)
                    g_failures.add("client: a send on a new connection was refused", stream->id);
                return;
            }
            stream->sends.emplace_back(send, size);
            offset += size;
        }
    }

    void reset(Stream* stream)
    {
        if (stream->closing)
            return;
        stream->closing = true;
        ++resets;
        resetAndClose(stream->handle);
    }

    void finish(Stream* stream)
    {
        delete stream;
        ++finished;
        want();
        startWaiting();
        std::lock_guard<std::mutex> guard(lock);
        changed.notify_all();
    }

    const Options& m_options;
    uintptr_t m_client = 0;
    const uint16_t m_port;
    std::atomic<uint64_t> m_remaining;
    std::atomic<uint64_t> m_waiting {0};
    std::atomic<uint64_t> m_nextId {0};
};

bool parse(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> uint64_t { return i + 1 < argc ? std::strtoull(argv[++i], nullptr, 10) : 0; };
        if (arg == "--short") {
            options->total = 6144;
            options->maxStream = 64 * 1024;
            options->limit = std::chrono::seconds(240);
        } else if (arg == "--connections") {
            options->connections = uint32_t(value());
        } else if (arg == "--total") {
            options->total = value();
        } else if (arg == "--max-stream") {
            options->maxStream = uint32_t(value());
        } else if (arg == "--threads") {
            options->threads = uint32_t(value());
        } else if (arg == "--seed") {
            options->seed = value();
        } else {
            std::fprintf(stderr, "socket_engine_stress: unknown argument %s\n", arg.c_str());
            return false;
        }
    }
    if (options->connections == 0 || options->maxStream == 0 || options->threads == 0
        || options->total < options->connections) {
        std::fprintf(stderr, "socket_engine_stress: the total must reach the connections, all above 0\n");
        return false;
    }
    if (options->seed == 0)
        options->seed = std::random_device {}();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, &options))
        return 2;
    const uint64_t limit = SocketEngine_RaiseFileLimit();
    if (limit < options.connections + options.serverSlots + 64) {
        std::fprintf(stderr, "socket_engine_stress: %llu descriptors are not enough\n",
                     static_cast<unsigned long long>(limit));
        return 1;
    }
    std::printf("socket engine stress: %u connections at once against %u server slots, %llu in all, streams of up to "
                "%u bytes, %u workers each, seed %llu\n",
                options.connections, options.serverSlots, static_cast<unsigned long long>(options.total),
                options.maxStream, options.threads, static_cast<unsigned long long>(options.seed));
    std::fflush(stdout);
    const auto started = Clock::now();
    const auto deadline = started + options.limit;
    const int baseline = openDescriptors();

    EchoServer echo;
    uint16_t port = 0;
    const uintptr_t server = listenOnFreePort(&ServerSockets::hook, &EchoServer::callback, options.serverSlots,
                                              options.threads, reinterpret_cast<uintptr_t>(&echo), &port);
    if (!server) {
        std::fprintf(stderr, "socket_engine_stress: no port to listen on\n");
        return 1;
    }
    Streams streams(options, port);
    const uintptr_t client = TCP_Client_Create(&ClientSockets::hook, &Streams::callback, options.connections,
                                               options.threads, reinterpret_cast<uintptr_t>(&streams));
    if (!client) {
        std::fprintf(stderr, "socket_engine_stress: no client pool\n");
        return 1;
    }
    streams.setClient(client);
    // Engine records besides the sockets: an epoll instance and an eventfd for each owner.
    const int ownRecords = 4;

    // All connections at once; each one that ends makes room for the next.
    for (uint32_t i = 0; i < options.connections; ++i)
        streams.want();
    streams.startWaiting();

    bool inTime = true;
    {
        std::unique_lock<std::mutex> lock(streams.lock);
        auto report = Clock::now();
        while (streams.finished.load() < options.total) {
            if (streams.changed.wait_until(lock, std::min(deadline, report + std::chrono::seconds(10)))
                == std::cv_status::timeout) {
                if (Clock::now() >= deadline) {
                    inTime = false;
                    break;
                }
            }
            if (Clock::now() >= report + std::chrono::seconds(10)) {
                report = Clock::now();
                std::printf("  %llu of %llu connections done, %llu MiB checked\n",
                            static_cast<unsigned long long>(streams.finished.load()),
                            static_cast<unsigned long long>(options.total),
                            static_cast<unsigned long long>(streams.bytesChecked.load() >> 20));
                std::fflush(stdout);
            }
        }
    }
    if (!inTime) {
        std::fprintf(stderr, "FAILED: %llu of %llu connections done in the time allowed; server: %d live\n",
                     static_cast<unsigned long long>(streams.finished.load()),
                     static_cast<unsigned long long>(options.total), echo.live.load());
        return 1;
    }

    // Every server connection ends; the server's sockets come down to the listener and the
    // pool's to one per idle slot.
    const auto patience = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
    {
        std::unique_lock<std::mutex> lock(echo.lock);
        if (!echo.changed.wait_for(lock, patience, [&] { return echo.live.load() == 0; }))
            g_failures.add("server: connections were left open");
    }
    if (!ServerSockets::waitFor(1, patience))
        g_failures.add("server: sockets were left open");
    if (!ClientSockets::waitFor(int(options.connections), patience))
        g_failures.add("client: a slot has no socket, or more than one");
    // The hook hears of a socket just before it is closed: the count settles right after.
    const int expected = baseline + 1 + int(options.connections) + ownRecords;
    const auto settle = Clock::now() + std::chrono::seconds(10);
    while (openDescriptors() != expected && Clock::now() < settle)
        std::this_thread::yield();
    if (openDescriptors() != expected)
        g_failures.add("descriptors are not all accounted for");

    // Every client slot is idle: the pool takes exactly as many connects as it has slots.
    const uint64_t acceptedBefore = echo.accepted.load();
    std::vector<uintptr_t> idle;
    for (uint32_t i = 0; i <= options.connections; ++i)
        idle.push_back(TCP_Client_Connect(client, "127.0.0.1", port, 0));
    for (uint32_t i = 0; i < options.connections; ++i)
        if (!idle[i])
            g_failures.add("client: a slot was still in use at the end");
    if (idle.back())
        g_failures.add("client: the pool gave out more connections than it has slots");
    // They connect, those beyond the server's slots in its backlog; closed, they all pass
    // through the server, which then holds nothing.
    {
        std::unique_lock<std::mutex> lock(streams.lock);
        if (!streams.changed.wait_for(lock, patience,
                                      [&] { return streams.checksConnected.load() == options.connections; }))
            g_failures.add("client: the final connections did not all connect", streams.checksConnected.load());
    }
    for (uintptr_t handle : idle)
        TCP_CloseSocket(handle);
    {
        std::unique_lock<std::mutex> lock(echo.lock);
        if (!echo.changed.wait_for(lock, patience, [&] {
                return echo.accepted.load() == acceptedBefore + options.connections && echo.live.load() == 0;
            }))
            g_failures.add("server: the final connections did not all pass through",
                           echo.accepted.load() - acceptedBefore);
    }

    const uint64_t accepted = echo.accepted.load();
    TCP_Client_Destroy(client);
    TCP_Server_Destroy(server);
    if (openDescriptors() != baseline)
        g_failures.add("descriptors were left open after destruction");
    if (echo.most.load() > int(options.serverSlots))
        g_failures.add("the server served more connections at once than it has slots");

    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf(
        "%llu connections (%llu reset by the client, %llu by the server), %llu accepted by the server (at most %d at once), %llu MiB echoed "
        "and checked in %.1f s\n",
        static_cast<unsigned long long>(streams.finished.load()),
        static_cast<unsigned long long>(streams.resets.load()), static_cast<unsigned long long>(echo.resets.load()),
        static_cast<unsigned long long>(accepted), echo.most.load(),
        static_cast<unsigned long long>(streams.bytesChecked.load() >> 20), seconds);
    const uint64_t failed = g_failures.count();
    std::printf("%s: %llu failures\n", failed ? "FAILED" : "passed", static_cast<unsigned long long>(failed));
    return failed ? 1 : 0;
}
