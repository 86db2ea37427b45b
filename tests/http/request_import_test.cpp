#include "http/request_import.h"

#include "convert/ansi.h"
#include "convert/text_codec.h"
#include "http/curl_command.h"
#include "http/http_session.h"
#include "http/test_http_server.h"
#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using testsupport::SeenRequest;
using testsupport::TestHttpServer;

namespace {

struct Group {
    const char* what;
    QList<const char*> forms; // the first in bash form, run by curl; every form describes the same request
    QList<QByteArray> sentNames; // names among the clients' own that the command sets
};

// Commands as browsers copy them ("Copy as cURL" for bash and for cmd, "Copy as fetch"),
// and in the same style the options browsers never write.
const Group kGroups[] = {
    {"get with cookies and an empty value",
     {R"__(curl 'http://127.0.0.1:PORT/echo/list?page=2&kw=%E4%B8%AD' \
  -H 'accept: text/html,application/xhtml+xml' \
  -H 'accept-language: zh-CN,zh;q=0.9' \
  -H 'x-empty;' \
  -H 'referer: http://127.0.0.1:PORT/' \
  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36' \
  -b 'sid=abc123; theme=dark; 名=值' \
  --compressed)__",
      R"__(curl ^"http://127.0.0.1:PORT/echo/list?page=2&kw=^%^E4^%^B8^%^AD^" ^
  -H ^"accept: text/html,application/xhtml+xml^" ^
  -H ^"accept-language: zh-CN,zh;q=0.9^" ^
  -H ^"x-empty;^" ^
  -H ^"referer: http://127.0.0.1:PORT/^" ^
  -H ^"user-agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36^" ^
  -b ^"sid=abc123; theme=dark; ^名=^值^" ^
  --compressed)__"},
     {"accept", "user-agent"}},
    {"json with quotes, ! and Chinese",
     {R"__(curl 'http://127.0.0.1:PORT/echo/api/save' \
  -H 'content-type: application/json;charset=UTF-8' \
  -H 'origin: http://127.0.0.1:PORT' \
  --data-raw $'{"title": "你好！世界", "note": "it\'s \\"quoted\\" & done\u0021", "n": 1}' \
  --compressed)__",
      R"__(curl ^"http://127.0.0.1:PORT/echo/api/save^" ^
  -H ^"content-type: application/json;charset=UTF-8^" ^
  -H ^"origin: http://127.0.0.1:PORT^" ^
  --data-raw ^"^{^\^"title^\^": ^\^"^你^好^！^世^界^\^", ^\^"note^\^": ^\^"it's ^\^\^\^"quoted^\^\^\^" & done^!^\^", ^\^"n^\^": 1^}^" ^
  --compressed)__",
      R"__(fetch("http://127.0.0.1:PORT/echo/api/save", {
  "headers": {
    "content-type": "application/json;charset=UTF-8",
    "origin": "http://127.0.0.1:PORT"
  },
  "referrerPolicy": "strict-origin-when-cross-origin",
  "body": "{\"title\": \"你好！世界\", \"note\": \"it's \\\"quoted\\\" & done!\", \"n\": 1}",
  "method": "POST",
  "mode": "cors",
  "credentials": "include"
});)__"},
     {}},
    {"form with % and &",
     {R"__(curl 'http://127.0.0.1:PORT/echo/login.php' \
  -H 'content-type: application/x-www-form-urlencoded' \
  --data-raw 'user=%E5%BC%A0%E4%B8%89&pass=a%26b%25c&remember=1&rate=50%')__",
      R"__(curl ^"http://127.0.0.1:PORT/echo/login.php^" ^
  -H ^"content-type: application/x-www-form-urlencoded^" ^
  --data-raw ^"user=^%^E5^%^BC^%^A0^%^E4^%^B8^%^89&pass=a^%^26b^%^25c&remember=1&rate=50^%^")__"},
     {}},
    {"put",
     {R"__(curl 'http://127.0.0.1:PORT/echo/items/7' \
  -X 'PUT' \
  -H 'content-type: application/json' \
  --data-raw '{"name":"新名字","tags":["a","b"]}')__",
      R"__(curl ^"http://127.0.0.1:PORT/echo/items/7^" ^
  -X ^"PUT^" ^
  -H ^"content-type: application/json^" ^
  --data-raw ^"^{^\^"name^\^":^\^"^新^名^字^\^",^\^"tags^\^":^[^\^"a^\^",^\^"b^\^"^]^}^")__"},
     {}},
    {"delete",
     {R"__(curl 'http://127.0.0.1:PORT/echo/items/7' \
  -X 'DELETE' \
  -H 'x-csrf-token: t0k3n')__",
      R"__(curl ^"http://127.0.0.1:PORT/echo/items/7^" ^
  -X ^"DELETE^" ^
  -H ^"x-csrf-token: t0k3n^")__"},
     {}},
    {"patch with a line break",
     {R"__(curl 'http://127.0.0.1:PORT/echo/items/7' \
  -X 'PATCH' \
  -H 'content-type: text/plain' \
  --data-raw $'line one\nline two\u0009tab')__",
      R"__(curl ^"http://127.0.0.1:PORT/echo/items/7^" ^
  -X ^"PATCH^" ^
  -H ^"content-type: text/plain^" ^
  --data-raw ^"line one^

line two	tab^")__"},
     {}},
    {"-G, -u and --data-urlencode",
     {R"__(curl 'http://127.0.0.1:PORT/echo/search?x=1' \
  -G \
  -d 'q=ab' \
  --data-urlencode 'kw=中 文&!' \
  --data-urlencode '=raw value' \
  --data-urlencode 'plain' \
  -u 'user:p@ss:word')__",
      R"__(curl ^"http://127.0.0.1:PORT/echo/search?x=1^" ^
  -G ^
  -d ^"q=ab^" ^
  --data-urlencode ^"kw=^中 ^文&^!^" ^
  --data-urlencode ^"=raw value^" ^
  --data-urlencode ^"plain^" ^
  -u ^"user:p^@ss:word^")__",
      R"__(curl.exe 'http://127.0.0.1:PORT/echo/search?x=1' `
  -G -d "q=ab" `
  --data-urlencode 'kw=中 文&!' --data-urlencode '=raw value' --data-urlencode plain `
  -u 'user:p@ss:word')__"},
     {}},
    {"PowerShell quoting, options before the URL, a short cluster",
     {R"__(curl -sSk -XPOST -H'content-type: application/json' --data-binary $'{"a":"it\'s","b":"中"}' 'http://127.0.0.1:PORT/echo/ps' -A 'agent/1.0' -e 'http://127.0.0.1:PORT/from')__",
      R"__(curl.exe -sSk -XPOST -H 'content-type: application/json' `
  --data-binary '{"a":"it''s","b":"中"}' "http://127.0.0.1:PORT/echo/ps" -A "agent/1.0" `
  -e 'http://127.0.0.1:PORT/from')__"},
     {"user-agent"}},
    {"multipart form with a file",
     {R"__(curl 'http://127.0.0.1:PORT/echo/upload' -F 'name=张三' -F 'file=@FILE' -F 'note=<FILE' -H 'X-Up: 1')__"},
     {}},
};

TEST(RequestImport, BrowserCommandsSendWhatCurlSends)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    const QString file = testsupport::writeTempFile(QStringLiteral("upload.txt"), "第一行\nline two\n");
    const TextCodec codec;
    ImportOptions options;
    options.readFiles = true;
    for (const Group& group : kGroups) {
        auto command = [&](const char* form) {
            return QString::fromUtf8(form)
                .replace(QLatin1String("PORT"), QString::number(server.port()))
                .replace(QLatin1String("FILE"), file);
        };
        ASSERT_TRUE(testsupport::runCurlCommand(command(group.forms[0]))) << group.what;
        const SeenRequest byCurl = testsupport::seenRequest(server.lastRequest(), group.sentNames);
        for (const char* form : group.forms) {
            const ImportResult imported = importRequests(command(form), options);
            ASSERT_EQ(imported.requests.size(), 1) << group.what << ' ' << imported.error.toStdString();
            EXPECT_TRUE(imported.skipped.isEmpty()) << group.what << ' ' << imported.skipped.join(' ').toStdString();
            const SendInputs in = importedInputs(imported.requests[0]);
            HttpSession session;
            const SendOutcome out = runSend(session, codec, in);
            ASSERT_TRUE(out.answered) << out.status.toStdString();
            EXPECT_EQ(testsupport::seenRequest(server.lastRequest(), group.sentNames), byCurl) << group.what << '\n'
                                                                                               << form;

            const QString exported = curlCommand(in);
            ASSERT_TRUE(testsupport::runCurlCommand(exported)) << exported.toStdString();
            EXPECT_EQ(testsupport::seenRequest(server.lastRequest(), group.sentNames), byCurl)
                << group.what << '\n'
                << exported.toStdString();
        }
    }
}

TEST(RequestImport, SwitchesAndSkippedOptions)
{
    const ImportResult r = importRequests(QStringLiteral(
        "curl -L --insecure --retry 3 -x socks5h://127.0.0.1:1080 -U me:pw --http1.1 -I --frobnicate -m 5 -o out "
        "http://h/x -b cookies.txt -d @secret"));
    ASSERT_EQ(r.requests.size(), 1);
    const ImportedRequest& q = r.requests[0];
    EXPECT_EQ(q.url, QStringLiteral("http://h/x"));
    EXPECT_EQ(q.method, QStringLiteral("HEAD"));
    EXPECT_TRUE(q.followRedirects);
    EXPECT_TRUE(q.insecure);
    EXPECT_TRUE(q.http1Only);
    EXPECT_EQ(q.proxy, QStringLiteral("socks5h://me:pw@127.0.0.1:1080"));
    // Without leave to read files, the cookie file and the data file are named, not read.
    EXPECT_EQ(r.skipped, QStringList({QStringLiteral("--retry"), QStringLiteral("--frobnicate"), QStringLiteral("-m"),
                                      QStringLiteral("-b cookies.txt"), QStringLiteral("--data @secret")}));

    const SendInputs in = importedInputs(q);
    EXPECT_FALSE(in.forbidRedirects);
    EXPECT_TRUE(in.ignoreErrors);
    EXPECT_FALSE(importedInputs(importRequests(QStringLiteral("curl h")).requests[0]).ignoreErrors);
    EXPECT_TRUE(importedInputs(importRequests(QStringLiteral("curl h")).requests[0]).forbidRedirects);
}

TEST(RequestImport, QuotingOfEachShell)
{
    struct Case {
        const char* line;
        QList<QByteArray> args;
    } bash[] = {
        {R"(curl $'\u4e2d\x41\101\'\\' "a \"b\" \$c" d\ e 'f'"g" \
 h)",
         {"curl",
          "\xE4\xB8\xAD"
          "AA'\\",
          "a \"b\" $c", "d e", "fg", "h"}},
        {"curl ''", {"curl", ""}},
    };
    for (const Case& c : bash)
        EXPECT_EQ(bashArguments(c.line), c.args) << c.line;
    const Case cmd[] = {
        {R"(curl ^"a b^" "c ^ d" e\\^"f^" ^
 -H ^"x^")",
         {"curl", "a b", "c ^ d", "e\\f", "-H", "x"}},
        {R"(curl ^"%^25 \^"q\^" ^! ^

2^")",
         {"curl", "%25 \"q\" ! \n2"}},
    };
    for (const Case& c : cmd)
        EXPECT_EQ(cmdArguments(c.line), c.args) << c.line;
    const Case ps[] = {
        {"curl.exe 'it''s' \"a`\"b`n\" c` d `\n e", {"curl.exe", "it's", "a\"b\n", "c d", "e"}},
    };
    for (const Case& c : ps)
        EXPECT_EQ(powerShellArguments(c.line), c.args) << c.line;
}

TEST(RequestImport, FormsAreRecognisedByTheirStart)
{
    EXPECT_EQ(importFormOf(QStringLiteral("  curl http://x")), ImportForm::Curl);
    EXPECT_EQ(importFormOf(QStringLiteral("CURL.EXE http://x")), ImportForm::Curl);
    EXPECT_EQ(importFormOf(QStringLiteral("await fetch(\"http://x\")")), ImportForm::Fetch);
    EXPECT_EQ(importFormOf(QStringLiteral("{\n \"log\": {}}")), ImportForm::Har);
    EXPECT_EQ(importFormOf(QStringLiteral("http://curl.se/")), ImportForm::None);
    EXPECT_EQ(importFormOf(QStringLiteral("curlew")), ImportForm::None);
    EXPECT_FALSE(importRequests(QStringLiteral("curl -H 'a: b'")).error.isEmpty());
    EXPECT_FALSE(importRequests(QStringLiteral("fetch(oops")).error.isEmpty());
    EXPECT_FALSE(importRequests(QStringLiteral("{\"log\": {\"entries\": []}}")).error.isEmpty());
}

TEST(RequestImport, HarEntriesAreListedAndSendAsCurlDoes)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    QFile file(QStringLiteral(LANZHOU_TEST_DATA_DIR "/http/two-requests.har"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString har
        = QString::fromUtf8(file.readAll()).replace(QLatin1String("PORT"), QString::number(server.port()));
    const ImportResult r = importRequests(har);
    ASSERT_EQ(r.form, ImportForm::Har);
    ASSERT_EQ(r.requests.size(), 2);
    const QString base = server.url();
    EXPECT_EQ(importedSummary(r.requests[0]), QStringLiteral("DELETE 204 ") + base + QStringLiteral("/echo/items/7"));
    EXPECT_EQ(importedSummary(r.requests[1]), QStringLiteral("POST 200 ") + base + QStringLiteral("/echo/login.php"));

    ASSERT_TRUE(testsupport::runCurlCommand(
        QStringLiteral("curl '") + base
        + QStringLiteral("/echo/login.php' -H 'content-type: application/x-www-form-urlencoded' "
                         "--data-raw 'user=%E5%BC%A0%E4%B8%89&pass=a%26b%25c&remember=1&rate=50%'")));
    const SeenRequest byCurl = testsupport::seenRequest(server.lastRequest(), {});
    HttpSession session;
    ASSERT_TRUE(runSend(session, TextCodec(), importedInputs(r.requests[1])).answered);
    EXPECT_EQ(testsupport::seenRequest(server.lastRequest(), {}), byCurl);
}

TEST(RequestImport, FetchAsNodeJsCopiesIt)
{
    const ImportResult r = importRequests(QStringLiteral(
        "fetch(\"http://h/api?x=1\", {\n  \"headers\": {\n    \"accept\": \"*/*\",\n    \"cookie\": \"sid=9; t=中\",\n"
        "    \"Referer\": \"http://h/page\",\n  },\n  \"body\": null,\n  \"method\": \"GET\",\n  \"cache\": \"no-store\"\n});"));
    ASSERT_EQ(r.requests.size(), 1) << r.error.toStdString();
    const ImportedRequest& q = r.requests[0];
    EXPECT_EQ(q.method, QStringLiteral("GET"));
    EXPECT_EQ(q.url, QStringLiteral("http://h/api?x=1"));
    // Header values go out in UTF-8, as the browser sent them.
    EXPECT_EQ(AnsiBytes(q.headersText),
              QByteArray("Referer: http://h/page\r\naccept: */*\r\ncookie: sid=9; t=\xE4\xB8\xAD\r\n"));
    EXPECT_FALSE(q.body.has_value());
    EXPECT_TRUE(q.followRedirects);
    EXPECT_EQ(r.skipped, QStringList {QStringLiteral("cache")});
}

} // namespace
