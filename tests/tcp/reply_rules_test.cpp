#include "tcp/reply_rules.h"
#include "tcp/tcp_session.h"

#include "support/socket_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using testsupport::SocketListener;
using testsupport::SocketPeer;

std::shared_ptr<ReplyRules> compiled(const QByteArray& json, const QString& charset = QStringLiteral("GB2312"))
{
    QList<ReplyRule> rules;
    QString error;
    EXPECT_TRUE(replyrules::parse(json, &rules, &error)) << error.toStdString();
    std::shared_ptr<ReplyRules> made = ReplyRules::compile(rules, charset, &error);
    EXPECT_TRUE(made) << error.toStdString();
    return made;
}

// Log lines as they come, without their time stamps.
class Log {
public:
    void listen(TcpSession& session)
    {
        QObject::connect(&session, &TcpSession::logLines, [this](const QStringList& lines, bool) {
            static const QRegularExpression stamp(QStringLiteral("^[-\\d]+ [:\\d]+ -> "));
            std::lock_guard lock(m_mutex);
            for (QString line : lines)
                m_lines.append(line.remove(stamp));
        });
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool waitFor(const QString& line) const
    {
        return testsupport::waitUntil([&] { return lines().contains(line); });
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

const QByteArray kRules = R"J([
  {"match":"exact","pattern":"HELLO","form":"text","reply":"HI {{COUNTER}}"},
  {"match":"prefix","pattern":"PING","form":"text","reply":"PONG {{COUNTER}}","reply_form":"text","enabled":true},
  {"match":"contains","pattern":"你好","form":"text","reply":"{{HEX:C4E3BAC3}}!{{COUNTER}}"},
  {"match":"regex","pattern":"^GET (\\w+) (\\d+)$","form":"text","reply":"$2=$1"},
  {"match":"regex","pattern":"^a5 (..) (..) 5A$","form":"hex","reply":"5A $2 $1 {{HEX:00}}"},
  {"match":"exact","pattern":"01 02 03","form":"hex","reply":"OK\r\n","reply_form":"text"},
  {"match":"prefix","pattern":"OFF","form":"text","reply":"never","enabled":false},
  {"match":"contains","pattern":"ING","form":"text","reply":"ING {{COUNTER}}"},
  {"match":"prefix","pattern":"T","form":"text","reply":"{{UNIXTIME}}|{{UNIXTIME_MS}}|{{TIME}}"}
])J";

// The server answers a peer on 127.0.0.1 by every kind of rule, in the order the peer sends.
TEST(ReplyRules, TheServerAnswersEachKindOfRule)
{
    Log log;
    TcpSession session(TcpSession::Delivery::Direct);
    log.listen(session);
    session.setCharset(QStringLiteral("GB2312"));
    const std::shared_ptr<ReplyRules> rules = compiled(kRules);
    ASSERT_TRUE(rules);
    session.setReplyRules(TcpSide::Server, rules);
    ASSERT_TRUE(session.Open(0, 4));
    const int port = testsupport::startOnFreePort([&](int p) { return session.StartServer(p, QString::number(p)); });
    ASSERT_NE(port, 0);
    SocketPeer peer;
    ASSERT_TRUE(peer.connectTo(port));

    const struct {
        QByteArray send;
        QByteArray reply;
        int rule;
    } cases[] = {
        {"HELLO", "HI 1", 1},
        {"HELLO", "HI 2", 1},
        {"PING", "PONG 1", 2},
        {"PING and more", "PONG 2", 2},
        {QByteArray("x\xC4\xE3\xBA\xC3y"), QByteArray("\xC4\xE3\xBA\xC3!1"), 3},
        {"GET speed 42", "42=speed", 4},
        {QByteArray("\xA5\x01\x02\x5A"), QByteArray("\x5A\x02\x01\x00", 4), 5},
        {QByteArray("\x01\x02\x03"), "OK\r\n", 6},
        {"HELLO", "HI 3", 1}, // counters are per rule
        {"RING", "ING 1", 8},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(peer.send(c.send));
        EXPECT_EQ(peer.receive(c.reply.size()), c.reply) << c.send.toStdString();
        // Nothing more follows: the first matching rule alone answers.
    }
    EXPECT_EQ(rules->answered(1), 3u);
    EXPECT_EQ(rules->answered(2), 2u); // "PING" is rule 8's too, but rule 2 comes first
    EXPECT_EQ(rules->answered(8), 1u);
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("自动回复(规则5): 5A 02 01 00 [127.0.0.1:%1]").arg(peer.localPort())));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("自动回复(规则6): OK\\r\\n [127.0.0.1:%1]").arg(peer.localPort())));

    // Neither a disabled rule nor no rule at all answers: the next answer is the next send's.
    ASSERT_TRUE(peer.send("OFF"));
    ASSERT_TRUE(log.waitFor(QStringLiteral("数据到达 [127.0.0.1:%1]").arg(peer.localPort())));
    ASSERT_TRUE(peer.send("T"));
    const QByteArray times = peer.receive(10 + 1 + 13 + 1 + 19);
    static const QRegularExpression timesForm(
        QStringLiteral("^(\\d{10})\\|(\\d{13})\\|\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    const QRegularExpressionMatch m = timesForm.match(QString::fromLatin1(times));
    ASSERT_TRUE(m.hasMatch()) << times.toStdString();
    EXPECT_LE(std::abs(m.captured(1).toLongLong() - QDateTime::currentSecsSinceEpoch()), 5);
    EXPECT_EQ(m.captured(2).left(9), m.captured(1).left(9));
    session.Close();
}

// The client side answers its server too, and says so on the client's lines.
TEST(ReplyRules, TheClientAnswersItsServer)
{
    Log log;
    TcpSession session(TcpSession::Delivery::Direct);
    log.listen(session);
    session.setReplyRules(TcpSide::Client, compiled(R"J([{"match":"regex","pattern":"^SEQ (\\d+)","form":"text",
        "reply":"ACK $1 #{{COUNTER}}"
}])J"));
    ASSERT_TRUE(session.Open(1, 0));
    SocketListener listener;
    ASSERT_TRUE(session.Connect(QStringLiteral("127.0.0.1"), listener.port()));
    SocketPeer server = listener.accept();
    ASSERT_TRUE(server.isOpen());
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(server.send("SEQ " + QByteArray::number(i * 7)));
        const QByteArray expected = "ACK " + QByteArray::number(i * 7) + " #" + QByteArray::number(i);
        EXPECT_EQ(server.receive(expected.size()), expected) << i;
    }
    const QString end = QStringLiteral("自动回复(规则1): ACK 21 #3 [127.0.0.1:%1]").arg(listener.port());
    EXPECT_TRUE(testsupport::waitUntil([&] {
        for (const QString& line : log.lines()) {
            if (line.startsWith(QStringLiteral("1 -> Tag:")) && line.endsWith(end))
                return true;
        }
        return false;
    }));
    session.Close();
}

// What a user sends and what a rule answers on the same connection never share bytes: each
// goes out whole. The server's user sends long runs of one letter while a rule answers the
// peer's requests with long runs of another; every run the peer reads is made of whole ones.
TEST(ReplyRules, AReplyNeverInterleavesWithASend)
{
    constexpr qsizetype kRun = 60000;
    constexpr int kRequests = 30;
    constexpr int kSends = 30;
    TcpSession session(TcpSession::Delivery::Direct);
    const std::shared_ptr<ReplyRules> rules = compiled(
        "[{\"match\":\"exact\",\"pattern\":\"?\",\"form\":\"text\",\"reply\":\"" + QByteArray(kRun, 'B') + "\"}]");
    ASSERT_TRUE(rules);
    session.setReplyRules(TcpSide::Server, rules);
    ASSERT_TRUE(session.Open(0, 1));
    const int port = testsupport::startOnFreePort([&](int p) { return session.StartServer(p, QString::number(p)); });
    ASSERT_NE(port, 0);
    SocketPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    TcpPeer to;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return session.SendToMostRecentPeer(QByteArray("S"), &to) == TcpSendResult::Sent; }));

    const qsizetype total = 1 + (kRequests + kSends) * kRun;
    QByteArray received;
    std::thread reader([&] { received = peer.receive(total, 60000); });
    // Each request waits for the one before to be answered, so that no two arrive as one block.
    std::thread requests([&] {
        for (int i = 0; i < kRequests; ++i) {
            peer.send("?");
            testsupport::waitUntil([&] { return rules->answered(1) == quint64(i + 1); });
        }
    });
    const QByteArray run(kRun, 'S');
    int sent = 0;
    while (sent < kSends) {
        // Paced by the answers, so that the sends and the replies are written at the same time.
        testsupport::waitUntil([&] { return rules->answered(1) >= quint64(sent); });
        const TcpSendResult result = session.Send(to, run);
        if (result == TcpSendResult::Sent)
            ++sent;
        else if (result == TcpSendResult::Full)
            std::this_thread::yield();
        else
            break;
    }
    requests.join();
    reader.join();
    EXPECT_EQ(sent, kSends);
    ASSERT_EQ(received.size(), total);
    EXPECT_EQ(received.count('S'), 1 + kSends * kRun);
    EXPECT_EQ(received.count('B'), kRequests * kRun);
    // Past the first "S", every run of one byte is a whole number of sends or replies.
    qsizetype start = 1;
    while (start < received.size()) {
        qsizetype end = start;
        while (end < received.size() && received[end] == received[start])
            ++end;
        ASSERT_EQ((end - start) % kRun, 0) << "a run of " << (end - start) << " at " << start;
        start = end;
    }
    session.Close();
}

// Files: the defaults the format gives, a round trip through toJson, and a line that says
// what is wrong with a file that cannot be used.
TEST(ReplyRules, FilesReadWithDefaultsAndSayWhatIsWrong)
{
    QList<ReplyRule> rules;
    QString error;
    ASSERT_TRUE(
        replyrules::parse(R"J([{"match":"prefix","pattern":"0A","form":"hex","reply":"ok"}])J", &rules, &error));
    ASSERT_EQ(rules.size(), 1);
    EXPECT_TRUE(rules[0].enabled);
    EXPECT_EQ(rules[0].replyForm, DataForm::Hex);
    rules.append({false, ReplyMatch::Regex, QStringLiteral("\"引号\"\\d"), DataForm::Text, QStringLiteral("a\r\nb"),
                  DataForm::Hex});
    const QString path = testsupport::tempFilePath(QStringLiteral("rules.json"));
    ASSERT_TRUE(replyrules::writeFile(path, rules, &error));
    QList<ReplyRule> back;
    ASSERT_TRUE(replyrules::readFile(path, &back, &error)) << error.toStdString();
    EXPECT_EQ(back, rules);

    const struct {
        const char* json;
        const char* error;
    } bad[] = {
        {"{", "不是有效的 JSON"},
        {R"J({"match":"prefix"})J", "应为规则的数组"},
        {R"J([1])J", "规则 1: 应为对象"},
        {R"J([{"match":"prefix","pattern":"a","form":"text"}])J", "规则 1: 缺少 \"reply\""},
        {R"J([{"match":"start","pattern":"a","form":"text","reply":""}])J", "规则 1: \"match\" 应为"},
        {R"J([{"match":"exact","pattern":"a","form":"text","reply":""},{"match":"exact","pattern":"a","form":"bin","reply":""}])J",
         "规则 2: \"form\" 应为"},
        {R"J([{"match":"exact","pattern":"a","form":"text","reply":"","reply-form":"hex"}])J",
         "规则 1: 未知的键 \"reply-form\""},
        {R"J([{"match":"exact","pattern":"a","form":"text","reply":"","enabled":"yes"}])J", "规则 1: \"enabled\" 应为"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(replyrules::parse(c.json, &back, &error)) << c.json;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
    }
    EXPECT_FALSE(replyrules::readFile(path + QStringLiteral(".missing"), &back, &error));
}

// Rules that cannot be used are named with the reason when they are made ready.
TEST(ReplyRules, RulesThatCannotBeUsedAreRefused)
{
    const struct {
        ReplyRule rule;
        const char* error;
    } bad[] = {
        {{true, ReplyMatch::Exact, QStringLiteral("0G"), DataForm::Hex, QString(), DataForm::Hex},
         "匹配内容不是十六进制"},
        {{true, ReplyMatch::Regex, QStringLiteral("(a"), DataForm::Text, QString(), DataForm::Text}, "正则表达式有误"},
        {{true, ReplyMatch::Regex, QStringLiteral("(a)"), DataForm::Text, QStringLiteral("$2"), DataForm::Text},
         "$2 没有对应的捕获组"},
        {{true, ReplyMatch::Prefix, QStringLiteral("a"), DataForm::Text, QStringLiteral("{{NOW}}"), DataForm::Text},
         "未知的宏 {{NOW}}"},
        {{true, ReplyMatch::Prefix, QStringLiteral("a"), DataForm::Text, QStringLiteral("{{HEX:XY}}"), DataForm::Text},
         "{{HEX:XY}} 不是十六进制"},
        {{true, ReplyMatch::Prefix, QStringLiteral("a"), DataForm::Text, QStringLiteral("{{TIME"), DataForm::Text},
         "回复内容的 {{ 没有对应的 }}"},
        {{true, ReplyMatch::Prefix, QStringLiteral("a"), DataForm::Hex, QStringLiteral("0A {{COUNTER}} ZZ"),
          DataForm::Hex},
         "回复内容不是十六进制"},
        {{false, ReplyMatch::Prefix, QStringLiteral("한"), DataForm::Text, QString(), DataForm::Text},
         "匹配内容含有字符集 GB2312 无法表示的字符"},
    };
    for (const auto& c : bad) {
        QString error;
        EXPECT_FALSE(ReplyRules::compile({ReplyRule(), c.rule}, QStringLiteral("GB2312"), &error)) << c.error;
        EXPECT_TRUE(error.startsWith(QStringLiteral("规则 2: ") + QString::fromUtf8(c.error))) << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(ReplyRules::compile({}, QStringLiteral("no-such-charset"), &error) == nullptr);
    EXPECT_FALSE(ReplyRules::compile({ReplyRule()}, QStringLiteral("no-such-charset"), &error));
    EXPECT_EQ(error, QStringLiteral("规则 1: 匹配内容未知的字符集 no-such-charset"));
}

// A regular expression that would backtrack for ages gives up at its limit: the block is
// taken as not matching it, the user hears why, and the rules after it still answer.
TEST(ReplyRules, APathologicalRegularExpressionGivesUp)
{
    const std::shared_ptr<ReplyRules> rules = compiled(R"J([
      {"match":"regex","pattern":"^(a|aa)+$","form":"text","reply":"never"},
      {"match":"regex","pattern":"^(\\w+\\s?)*$","form":"text","reply":"never"},
      {"match":"prefix","pattern":"a","form":"text","reply":"{{RANDOM}}"}])J");
    ASSERT_TRUE(rules);
    const ReplyAnswer answer = rules->answer(QByteArray(8000, 'a') + '!');
    EXPECT_EQ(answer.rule, 3);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,10}$")).match(QString::fromLatin1(answer.bytes)).hasMatch());
    ASSERT_EQ(answer.notes.size(), 2);
    EXPECT_EQ(answer.notes[0], QStringLiteral("规则 1: 正则表达式超出匹配限制，视为不匹配"));
}

// Text regular expressions read the block in the charset, zero bytes and all; their captures
// are the bytes they matched.
TEST(ReplyRules, TextCapturesAreTheirBytesInTheCharset)
{
    const std::shared_ptr<ReplyRules> gbk
        = compiled(R"J([{"match":"regex","pattern":"名字=(\\S+)\\x00(.)","form":"text","reply":"[$1][$2]"}])J");
    ASSERT_TRUE(gbk);
    EXPECT_EQ(gbk->answer(QByteArray("\xC3\xFB\xD7\xD6=\xD5\xC5\xC8\xFD\0z", 11)).bytes,
              QByteArray("[\xD5\xC5\xC8\xFD][z]"));
    const std::shared_ptr<ReplyRules> utf8
        = compiled(R"J([{"match":"regex","pattern":"^(.)$","form":"text","reply":"<$1>"}])J", QStringLiteral("UTF-8"));
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->answer("\xE5\x90\x8D").bytes, "<\xE5\x90\x8D>");
}

} // namespace
