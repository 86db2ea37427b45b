// Stress run of the auto-reply rules: a TcpSession server answering by rules, with as many
// slots as there are clients, against a pool of 1,024 client connections on 127.0.0.1, all
// connected at once. Each connection asks its questions one after the other, each once the
// answer to the last has come: in text ("REQ id round\n", answered by a regular expression
// with captures and a counter) and in hex (FF, id, round, answered by a hex rule that swaps
// the captures). Every answer is checked, none may be missing or wrong, and at the end the
// rules' counters must equal the questions asked.
//
// tcp_reply_stress --short   the run of the test suite
// tcp_reply_stress           the full run (`make stress`)
// Options: --connections N, --rounds N, --threads N.

#include "tcp/reply_rules.h"
#include "tcp/socket_engine.h"
#include "tcp/tcp_session.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Defaults give the full run; the deadline covers the whole run from the moment `main` takes its
// start time, setup included.
struct Options {
    uint32_t connections = 1024;
    uint32_t rounds = 1000;
    uint32_t threads = 2;
    std::chrono::seconds limit {1200};
};

// Rules are tried in order, the first match answering. The second catches any text question the
// first rejects, so the end check expects it never to answer. In hex form each capture of eight
// hex digits is four bytes, and the reply puts FE first and swaps the two.
const char kRules[] = R"J([
  {"match":"regex","pattern":"^REQ (\\d+) (\\d+)\\n$","form":"text","reply":"ACK $1 $2 {{COUNTER}}\n"},
  {"match":"contains","pattern":"REQ","form":"text","reply":"BAD\n"},
  {"match":"regex","pattern":"^FF (.{8}) (.{8})$","form":"hex","reply":"FE $2 $1"}
])J";

// Each failure is counted, and the count alone decides the exit code.
std::atomic<uint64_t> g_failures {0};

void fail(const char* what, uint32_t id)
{
    // `fetch_add` returns the count before this failure, so only the first ten are printed and
    // later ones are only counted.
    if (g_failures.fetch_add(1) < 10)
        std::fprintf(stderr, "FAILED: %s (connection %u)\n", what, id);
}

// Every third round asks in hex.
bool hexRound(uint32_t round)
{
    // Rounds 2, 5, 8 and so on are hex; the short run of 6 rounds asks 4 in text and 2 in hex.
    return round % 3 == 2;
}

std::string question(uint32_t id, uint32_t round)
{
    if (!hexRound(round))
        return "REQ " + std::to_string(id) + ' ' + std::to_string(round) + '\n';
    // A hex question is 9 bytes: one FF byte, then id and round as raw 4-byte values in this
    // machine's byte order.
    std::string bytes(9, '\xFF');
    std::memcpy(&bytes[1], &id, 4);
    std::memcpy(&bytes[5], &round, 4);
    return bytes;
}

// Each connection is allocated in `main`, travels as the value bound to its client connection, and
// is deleted in `finish`.
struct Connection {
    uint32_t id = 0;
    uint32_t round = 0;
    std::vector<std::string> questions; // kept until the connection ends: the engine sends from them
    // Arrivals are appended here until a whole answer is in, since one answer may come in several
    // pieces.
    std::string received;
    bool closing = false;
};

class Clients {
public:
    explicit Clients(const Options& options)
        : m_options(options)
    {
    }

    std::atomic<uint64_t> answers {0};
    std::atomic<uint64_t> textAnswers {0};
    std::atomic<uint64_t> hexAnswers {0};
    std::atomic<uint32_t> finished {0};
    std::mutex lock;
    std::condition_variable changed;

    // `user` is the `Clients` given to `TCP_Client_Create` and `bound` the `Connection` given to
    // `TCP_Client_Connect`.
    static int callback(uintptr_t, int event, uintptr_t handle, uint32_t bytes, uintptr_t user, uintptr_t bound)
    {
        auto* self = reinterpret_cast<Clients*>(user);
        auto* c = reinterpret_cast<Connection*>(bound);
        switch (event) {
        case kEngineConnected:
            // The first question goes out as soon as the connection is up; each later one is sent
            // from `check`.
            self->ask(handle, c);
            break;
        case kEngineReceived: {
            const char* data = TCP_Read(handle);
            if (!data) {
                fail("an arrival without its bytes", c->id);
                break;
            }
            // `bytes` gives the length, so the data is taken by count and need not end in a zero
            // byte.
            c->received.append(data, bytes);
            self->check(handle, c);
            break;
        }
        case kEngineSent:
            break;
        case kEngineSendFailed:
            fail("a question could not be sent", c->id);
            break;
        case kEngineConnectFailed:
            fail("the connect failed", c->id);
            self->finish(c);
            break;
        case kEngineClosed:
            // A close before the last round was answered is a failure, but the connection is still
            // finished so the wait in `main` can end.
            if (c->round != self->m_options.rounds)
                fail("the connection ended before every question was answered", c->id);
            self->finish(c);
            break;
        default:
            fail("an unexpected event", c->id);
        }
        return 0;
    }

private:
    void ask(uintptr_t handle, Connection* c)
    {
        // Sending from the string kept in the connection, not a temporary, keeps the bytes alive
        // while the engine sends them.
        const std::string& q = c->questions[c->round];
        if (!TCP_Write(handle, q.data(), uint32_t(q.size())))
            fail("a question was refused", c->id);
    }

    void check(uintptr_t handle, Connection* c)
    {
        std::string expected;
        // Hex answers are checked once 9 bytes are in; a longer buffer fails the comparison below.
        if (hexRound(c->round)) {
            if (c->received.size() < 9)
                return;
            // The expected hex answer is FE, then round, then id: the question's two values
            // swapped.
            expected = std::string(9, '\xFE');
            std::memcpy(&expected[1], &c->round, 4);
            std::memcpy(&expected[5], &c->id, 4);
            // The answer counters grow for every complete answer, right or wrong, so they can be
            // compared with the rules' own counts.
            ++hexAnswers;
        } else {
            const size_t end = c->received.find('\n');
            if (end == std::string::npos)
                return;
            expected = "ACK " + std::to_string(c->id) + ' ' + std::to_string(c->round) + ' ';
            // When the prefix matches, whatever counter the rule wrote up to the newline is
            // accepted; bytes after the newline still make the comparison fail. When it does not
            // match, the bare prefix can never equal the received line.
            if (c->received.compare(0, expected.size(), expected) == 0)
                expected = c->received.substr(0, end + 1); // the counter is the rule's, not ours
            ++textAnswers;
        }
        // On a wrong answer the round does not advance and no further question is sent on that
        // connection.
        if (c->received != expected) {
            fail("a wrong answer, or more than one", c->id);
            return;
        }
        c->received.clear();
        ++answers;
        ++c->round;
        if (c->round < m_options.rounds) {
            ask(handle, c);
        } else if (!c->closing) {
            c->closing = true;
            TCP_CloseSocket(handle);
        }
    }

    void finish(Connection* c)
    {
        delete c;
        ++finished;
        // Notifying under the lock means `main` cannot test `finished` and start waiting between
        // the increment and the notify.
        std::lock_guard guard(lock);
        changed.notify_all();
    }

    const Options& m_options;
};

bool parse(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // This consumes the next argument; a missing or non-numeric value gives 0, which the check
        // below rejects.
        auto value = [&]() -> uint32_t { return i + 1 < argc ? uint32_t(std::strtoul(argv[++i], nullptr, 10)) : 0; };
        // Arguments apply in order, so "--short --rounds 10" runs 10 rounds within the short limit
        // of 240 seconds.
        if (arg == "--short") {
            options->rounds = 6;
            options->limit = std::chrono::seconds(240);
        } else if (arg == "--connections") {
            options->connections = value();
        } else if (arg == "--rounds") {
            options->rounds = value();
        } else if (arg == "--threads") {
            options->threads = value();
        } else {
            std::fprintf(stderr, "tcp_reply_stress: unknown argument %s\n", arg.c_str());
            return false;
        }
    }
    if (options->connections == 0 || options->rounds == 0 || options->threads == 0) {
        std::fprintf(stderr, "tcp_reply_stress: connections, rounds and threads must be above 0\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, &options))
        return 2;
    const uint64_t limit = SocketEngine_RaiseFileLimit();
    // Every connection takes one descriptor on the client side and one on the server side, plus 64
    // to spare: 1,024 connections need 2,112.
    if (limit < 2ull * options.connections + 64) {
        std::fprintf(stderr, "tcp_reply_stress: %llu descriptors are not enough\n",
                     static_cast<unsigned long long>(limit));
        return 1;
    }
    std::printf("auto-reply stress: %u connections at once, %u questions each, answered by rules\n",
                options.connections, options.rounds);
    std::fflush(stdout);
    const auto started = Clock::now();

    QList<ReplyRule> list;
    QString error;
    if (!replyrules::parse(kRules, &list, &error)) {
        std::fprintf(stderr, "tcp_reply_stress: %s\n", qPrintable(error));
        return 1;
    }
    const std::shared_ptr<ReplyRules> rules = ReplyRules::compile(list, QStringLiteral("GB2312"), &error);
    if (!rules) {
        std::fprintf(stderr, "tcp_reply_stress: %s\n", qPrintable(error));
        return 1;
    }

    Clients clients(options);
    // `Open(0, N)` makes no client slots and one server slot for each client connection.
    TcpSession session(TcpSession::Delivery::Direct);
    session.setDataForm(std::nullopt); // received data is not shown: the rules alone work
    session.setReplyRules(TcpSide::Server, rules);
    if (!session.Open(0, int(options.connections))) {
        std::fprintf(stderr, "tcp_reply_stress: the server could not be made\n");
        return 1;
    }
    std::mt19937 random(std::random_device {}());
    int port = 0;
    // Ports are tried at random in [20000, 60000), up to 50 times, to find one that is free.
    for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
        const int candidate = 20000 + int(random() % 40000);
        if (session.StartServer(candidate, QString::number(candidate), &error))
            port = candidate;
    }
    if (port == 0) {
        std::fprintf(stderr, "tcp_reply_stress: no port to listen on\n");
        return 1;
    }

    const uintptr_t pool = TCP_Client_Create(nullptr, &Clients::callback, options.connections, options.threads,
                                             reinterpret_cast<uintptr_t>(&clients));
    if (!pool) {
        std::fprintf(stderr, "tcp_reply_stress: the client pool could not be made\n");
        return 1;
    }
    for (uint32_t id = 0; id < options.connections; ++id) {
        auto* c = new Connection;
        c->id = id;
        for (uint32_t round = 0; round < options.rounds; ++round)
            c->questions.push_back(question(id, round));
        // A connection that gets no slot is counted as finished at once, so the wait below still
        // ends when all the others have.
        if (!TCP_Client_Connect(pool, "127.0.0.1", uint16_t(port), reinterpret_cast<uintptr_t>(c))) {
            fail("no slot for a connection", id);
            delete c;
            ++clients.finished;
        }
    }
    bool done = false;
    {
        std::unique_lock guard(clients.lock);
        // The wait ends when every connection has finished or when the deadline passes, whichever
        // comes first.
        done = clients.changed.wait_until(guard, started + options.limit,
                                          [&] { return clients.finished.load() == options.connections; });
    }
    // The pool and the session are closed before the counters are read, so no callback changes
    // them while they are compared.
    TCP_Client_Destroy(pool);
    session.Close();

    // The full run asks 1,024 × 1,000 = 1,024,000 questions; the short run asks 1,024 × 6 = 6,144.
    const uint64_t asked = uint64_t(options.connections) * options.rounds;
    if (!done)
        fail("the run did not end in time", 0);
    if (clients.answers.load() != asked)
        fail("answers are missing", 0);
    // `answered` takes the rule's position from 1: rule 1 must match the text answers and rule 3
    // the hex ones.
    if (rules->answered(1) != clients.textAnswers.load() || rules->answered(3) != clients.hexAnswers.load())
        fail("the rules' counters differ from the answers that came", 0);
    if (rules->answered(2) != 0)
        fail("a question went to a later rule than the first that matches", 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("%llu of %llu questions answered (%llu in text, %llu in hex) in %.1f s, %llu failures\n",
                static_cast<unsigned long long>(clients.answers.load()), static_cast<unsigned long long>(asked),
                static_cast<unsigned long long>(clients.textAnswers.load()),
                static_cast<unsigned long long>(clients.hexAnswers.load()), seconds,
                static_cast<unsigned long long>(g_failures.load()));
    return g_failures.load() == 0 ? 0 : 1;
}
