/*
 * Checks runFetch against a loopback listener that takes connections into its backlog but never
 * reads or answers them: a cancel flag set in advance must end the fetch as cancelled with no
 * text, and a port whose listener is already closed must end it unanswered with a failure message.
 */
#include "base/cancel_flag.h"
#include "convert/text_codec.h"
#include "script/fetch_workflow.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket on 127.0.0.1 that never answers.
class SilentPort {
public:
    // Binding with a zeroed port lets the system pick a free one, and getsockname then reads the
    // chosen number back into m_port.
    SilentPort()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_fd, 8);
        socklen_t length = sizeof(address);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort() { close(m_fd); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/a.js").arg(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

TEST(FetchWorkflow, ACancelEndsAFetchThatGetsNoAnswer)
{
    SilentPort server;
    TextCodec codec;
    CancelFlag cancel;
    // The server would keep the fetch waiting for ever.
    cancel.cancel();
    const FetchOutcome outcome = runFetch(codec, {server.url(), false}, &cancel);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.answered);
    EXPECT_TRUE(outcome.text.isEmpty());
}

TEST(FetchWorkflow, AnAddressWithoutAServerSaysWhy)
{
    int port = 0;
    {
        SilentPort closed; // bound and closed again: nobody listens there now
        port = closed.url().section(':', 2).section('/', 0, 0).toInt();
    }
    TextCodec codec;
    const FetchOutcome outcome = runFetch(codec, {QStringLiteral("http://127.0.0.1:%1/a.js").arg(port), true});
    EXPECT_FALSE(outcome.answered);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_FALSE(outcome.failure.isEmpty());
}
