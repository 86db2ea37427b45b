/*
 * Tests the browser environment that a ScriptHost gains when the switch is on: web encodings
 * checked against Node.js, document.cookie, timers and intervals under the time limit and Stop,
 * the window, location, document, storage and crypto objects, console output, error texts, and
 * that no script reaches a socket or a file. Every test builds its host through browserHost, which
 * sets the switch before Reset so the fresh scope carries the environment. Results are read
 * through evalText, which also fails the test on any script error, and jsString turns test text
 * into a script string literal so writes and URLs can be pasted into expressions.
 */
#include "script/script_console.h"
#include "script/script_host.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// A host whose fresh scope has the browser environment.
ScriptHost browserHost(int timeLimitMs = ScriptHost::kDefaultTimeoutMs, const QString& userAgent = QString())
{
    ScriptHost host;
    host.setBrowserEnvironment(true);
    // An empty user agent leaves the host's own in place; ObjectsBehaveAsInABrowser passes one and
    // reads it back from navigator.userAgent.
    if (!userAgent.isEmpty())
        host.setUserAgent(userAgent);
    // A value of -1, as StopEndsTimersThatRunWithoutALimit passes, is the case with no time limit.
    host.SetTimeout(timeLimitMs);
    // Reset builds the scope, so the switch, user agent and limit above must be set first; a
    // result other than 1 fails the calling test instead of being returned.
    EXPECT_EQ(host.Reset(), 1);
    return host;
}

// The text as a script's string literal.
QString jsString(const QString& text)
{
    // A one-element JSON array lets Qt escape quotes, backslashes and control characters: for the
    // text a"b the compact JSON is ["a\"b"], and mid(1, size - 2) drops the brackets to leave
    // "a\"b", a double-quoted literal the script accepts.
    const QByteArray json = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString evalText(ScriptHost& host, const QString& expression)
{
    // The check reads the static GetLastErrorText while the failure message takes this host's
    // error description; the value is returned even when the check fails, so the caller's
    // comparison still runs.
    const Variant v = host.Eval(expression);
    EXPECT_TRUE(ScriptHost::GetLastErrorText().isEmpty())
        << expression.toStdString() << ": " << host.GetError().Description().toStdString();
    return v.toText();
}

// The same script, a JSON text of results, runs here and in Node.js, whose atob, btoa,
// TextEncoder and TextDecoder are those of the web platform.
TEST(BrowserEnvironment, EncodingsAgreeWithNode)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // The test is skipped, not failed, when no node executable is on the search path.
    if (node.isEmpty())
        GTEST_SKIP() << "node not installed (scripts/install-deps)";
    // The script is a self-calling function returning one JSON string; run catches each throw and
    // records it as 'throws' with the error name, plus the DOMException code where there is one,
    // so a case that throws on one side and returns on the other is a mismatch in its own row
    // instead of ending the script.
    const QString script = QStringLiteral(R"JS((function () {
  const out = [];
  const run = (f) => { try { out.push(f()); } catch (e) { out.push('throws ' + e.name + (e instanceof DOMException ? ' ' + e.code : '')); } };
  const all = Array.from({ length: 256 }, (_, i) => String.fromCharCode(i)).join('');
  for (const t of ['', 'a', 'ab', 'abc', 'Hello, World!', '\xff\xfe\x00', '\xe9', '\u20ac', '\u0100', 'a\ud83d\ude00', all, 12345, null, undefined])
    run(() => btoa(t));
  for (const t of ['YQ==', 'YQ', 'YWI=', 'YWJj', ' Y W\nI = ', 'YQ=', 'Y', 'Y===', 'YQ==YQ==', '!!!!', '////', 'AAAA', '',
                   'YWJj\t', 'YQ= =', 'Y Q = =', '=', '==', 'YR==', 'A\fB\rC\nD', 'YWJ-', 'YWJ_', 'ABC\u00ff', undefined, null, 0])
    run(() => Array.from(atob(t), (c) => c.charCodeAt(0)).join(','));
  run(() => atob(btoa(all)) === all);
  for (const t of ['abc', '\u4e2d\u6587', '\ud83d\ude00', '\ud800', 'a\udc00b', '\udbff\udfff', '', 'x\u0000y'])
    run(() => Array.from(new TextEncoder().encode(t)).join(','));
  run(() => new TextEncoder().encoding);
  for (const n of [0, 1, 3, 4, 5, 8]) {
    run(() => {
      const dest = new Uint8Array(n);
      const r = new TextEncoder().encodeInto('a\u4e2d\ud83d\ude00', dest);
      return [r.read, r.written, Array.from(dest).join(',')].join('|');
    });
  }
  const decode = (bytes, options) => new TextDecoder('utf-8', options).decode(new Uint8Array(bytes));
  const sequences = [[0xe4, 0xb8, 0xad], [0xef, 0xbb, 0xbf, 0x61], [0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf], [0xc3], [0xe4, 0xb8], [0xff],
    [0xed, 0xa0, 0x80], [0xf0, 0x9f, 0x98, 0x80], [0xf4, 0x90, 0x80, 0x80], [0xe0, 0x80, 0x80], [0xc0, 0xaf],
    [0x61, 0xf0, 0x9f, 0x98, 0x61], [0xf0, 0x9f, 0x98], [0x80, 0x80, 0x61], [0xe4, 0x61, 0xb8], []];
  for (const bytes of sequences) {
    run(() => Array.from(decode(bytes), (c) => c.codePointAt(0)).join(','));
    run(() => Array.from(decode(bytes, { ignoreBOM: true }), (c) => c.codePointAt(0)).join(','));
    run(() => decode(bytes, { fatal: true }).length);
  }
  run(() => {
    const d = new TextDecoder();
    return d.decode(new Uint8Array([0xef, 0xbb]), { stream: true }) + '|' + d.decode(new Uint8Array([0xbf, 0xe4, 0xb8]), { stream: true })
      + '|' + d.decode(new Uint8Array([0xad])) + '|' + d.decode(new Uint8Array([0xe4]));
  });
  run(() => new TextDecoder().decode(new Uint16Array([0x6261]).buffer));
  run(() => new TextDecoder().decode(new DataView(new Uint8Array([0x61, 0x62, 0x63]).buffer, 1)));
  run(() => new TextDecoder('UTF8').encoding + new TextDecoder(' utf-8 ').encoding);
  run(() => new TextDecoder('no-such-encoding'));
  run(() => new TextDecoder().decode('abc'));
  for (const t of ['?a=1&b=x+y&c=%E4%B8%AD&d&=e&a=2', 'a=%zz&b=%E4&c=%F0%9F%98%80', '', '&&a==b&', { q: '\u4e2d \u6587', 'x&y': '1=2' },
                   [['a', 'b'], ['c', '~!*()\'']]]) {
    run(() => {
      const p = new URLSearchParams(t);
      return [p.toString(), p.size, JSON.stringify(Array.from(p)), p.get('a'), p.getAll('a').join('/'), p.has('d')].join(' | ');
    });
  }
  run(() => {
    const p = new URLSearchParams('b=2&a=1&c=3&a=0');
    p.append('z', 'a b'); p.set('a', 9); p.delete('c'); p.sort();
    return p.toString();
  });
  for (const [u, base] of [['https://Example.COM:8080/p/q.js?x=1#f'], ['../d?y=2', 'https://example.com/a/b/c'],
                           ['//cdn.example.com/x.js', 'https://a.com/'], ['?k=v', 'https://a.com/p#h'], ['https://a.com:443'],
                           ['nope'], ['x', 'nope']]) {
    run(() => {
      const url = base === undefined ? new URL(u) : new URL(u, base);
      const before = url.href;
      url.searchParams.append('z', 'a b');
      return [before, url.origin, url.host, url.hostname, url.port, url.pathname, url.search, url.hash, url.href].join(' ');
    });
  }
  return JSON.stringify(out);
})())JS");
    // Node.js evaluates the same text inside process.stdout.write, so its standard output is the
    // JSON array.
    const testsupport::ProcessResult peer
        = testsupport::runProgram(node, {QStringLiteral("-e"), QStringLiteral("process.stdout.write(%1)").arg(script)});
    ASSERT_EQ(peer.exitCode, 0) << peer.err.toStdString();
    ScriptHost host = browserHost();
    // Our host evaluates the identical expression; its result is the JSON text to compare.
    const QString ours = evalText(host, script);
    const QJsonArray expected = QJsonDocument::fromJson(peer.out).array();
    const QJsonArray got = QJsonDocument::fromJson(ours.toUtf8()).array();
    // Equal counts are required first so the loop can index both arrays.
    ASSERT_EQ(got.size(), expected.size()) << ours.toStdString();
    // Each mismatch names its case index and prints both values as one-element JSON arrays, which
    // tells a string from a number.
    for (qsizetype i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "case " << i << ": ours "
                                       << QJsonDocument(QJsonArray {got[i]}).toJson().toStdString() << " node "
                                       << QJsonDocument(QJsonArray {expected[i]}).toJson().toStdString();
}

// document.cookie as a browser keeps it for a page: each write sets one pair.
TEST(BrowserEnvironment, CookiesAccumulateAsInABrowser)
{
    // Each case gets a fresh host, so no cookie carries over; in the first path case x=2 takes the
    // default path /a, the folder of /a/b, and reads before x=1 at / because its path is longer.
    const struct {
        const char* writes; // written in turn, separated by '|'; "@URL" sets location.href
        const char* cookie; // what document.cookie reads then
    } cases[] = {
        {"a=1|b=2", "a=1; b=2"},
        {"a=1|b=2|a=3", "a=3; b=2"}, // a replaced value keeps its place
        {"a=1; path=/; max-age=3600; SameSite=Lax|b=2; domain=example.com; secure", "a=1; b=2"},
        {"a=1|b=2|a=; expires=Thu, 01 Jan 1970 00:00:00 GMT", "b=2"},
        {"a=1|a=2; max-age=0", ""},
        {"a=1|a=2; max-age=-1", ""},
        {" a = 1 ", "a=1"},
        {"solo", "solo"}, // a cookie without a name shows its value alone
        {"k=v=w", "k=v=w"},
        {"x=1; HttpOnly|y=2", "y=2"}, // scripts cannot set what scripts must not see
        {"=", ""},
        {"a=1; expires=Fri, 31 Dec 9999 23:59:59 GMT", "a=1"},
        {"a=1; max-age=soon", "a=1"}, // a max-age that is no number is ignored
        // A cookie is its name and its path; a read shows those whose path holds the page's,
        // longer paths first. The default path is the page's folder.
        {"@https://example.com/a/b|x=1; path=/|x=2|y=3; path=/other", "x=2; x=1"},
        {"@https://example.com/a/b|x=1; path=/|x=2|@https://example.com/", "x=1"},
        {"@https://example.com/a/b|x=1; path=/a/|x=2; path=/ab|x=3; path=/a/b/c", "x=1"},
        {"@https://example.com/a/b|x=1|x=; path=/a; max-age=0", ""},
        // Domains other than the host or above it are refused, and Secure on a plain page.
        {"@https://www.example.com/|a=1; domain=example.com|b=2; domain=.www.example.com|c=3; domain=other.com",
         "a=1; b=2"},
        {"@http://example.com/|a=1; secure|b=2", "b=2"},
    };
    for (const auto& c : cases) {
        ScriptHost host = browserHost();
        // Writes run in their order; an @ entry moves the page through location.href, which
        // changes the default path and which cookies a later read shows.
        for (const QString& write : QString::fromUtf8(c.writes).split(u'|')) {
            if (write.startsWith(u'@'))
                evalText(host, QStringLiteral("location.href = ") + jsString(write.mid(1)));
            else
                evalText(host, QStringLiteral("document.cookie = ") + jsString(write));
        }
        // The cookie text is read once, after every write of the case.
        EXPECT_EQ(evalText(host, QStringLiteral("document.cookie")), QString::fromUtf8(c.cookie)) << c.writes;
    }
}

TEST(BrowserEnvironment, TimersRunAfterTheLoadInDueOrder)
{
    ScriptHost host = browserHost();
    ScriptConsole console(host);
    ScriptSettings settings;
    // The console gets the browser setting as well as the host; the expected log below shows the
    // zero-delay timer's console.log before the load message.
    settings.browser = true;
    console.applySettings(settings);
    // Expected order: the script's own 'load' push, then by due time D at 0, B at 100, E set by B
    // for 150, C as a string of code at 200, A at 300; the timer cleared before its 150 ms never
    // runs.
    const ScriptLoadResult load = console.LoadScript(QStringLiteral(
        "var order = [], start = performance.now(), late;\n"
        "setTimeout(function () { order.push('A'); late = performance.now() - start; }, 300);\n"
        "setTimeout(function () { order.push('B'); setTimeout(function (x) { order.push(x); }, 50, 'E'); }, 100);\n"
        "var c = setTimeout(function () { order.push('never'); }, 150); clearTimeout(c);\n"
        "setTimeout(\"order.push('C')\", 200);\n"
        "setTimeout(function () { order.push('D'); console.log('first'); });\n"
        "order.push('load');"));
    ASSERT_TRUE(load.loaded) << load.log.toStdString();
    // The timer's line comes before the success line, so the timers ran before LoadScript reported
    // the load.
    EXPECT_EQ(load.log, QStringLiteral("----> console.log：first\r\n----> 代码加载成功！\r\n"));
    EXPECT_EQ(evalText(host, QStringLiteral("order.join()")), QStringLiteral("load,D,B,E,C,A"));
    // The clock jumped ahead to each timer: the last one saw its 300 ms pass.
    EXPECT_EQ(evalText(host, QStringLiteral("String(late >= 300)")), QStringLiteral("true"));
    // Timers set by a call run after it; an error in one is reported and the rest go on.
    EXPECT_EQ(
        console.RunExpression(QStringLiteral(
            "setTimeout(function () { throw new TypeError('bad') }, 5); setTimeout(function () { order.push('F') }, 9); 1")),
        QStringLiteral("----> console.error：Uncaught TypeError: bad\r\n----> 执行成功\r\n----> 返回类型：整数型\r\n"
                       "              1\r\n"));
    // F being the last push shows the timer that threw at 5 ms did not stop the one due at 9 ms.
    EXPECT_EQ(evalText(host, QStringLiteral("order.slice(-1)[0]")), QStringLiteral("F"));
    // Load handlers run once, after the first load.
    EXPECT_EQ(
        console
            .LoadScript(QStringLiteral("var loads = 0; window.onload = function () { loads++; };"
                                       "document.addEventListener('DOMContentLoaded', function () { loads += 10; });"))
            .loaded,
        true);
    // 11 is onload's 1 plus the DOMContentLoaded handler's 10, each run once after the load.
    EXPECT_EQ(evalText(host, QStringLiteral("loads + document.readyState")), QStringLiteral("11complete"));
}

TEST(BrowserEnvironment, IntervalsStopAtTheTimeLimit)
{
    // A 1000 ms limit against an interval of 300 ms.
    ScriptHost host = browserHost(1000);
    // Due at 300, 600 and 900 ms: three runs within the limit, the rest kept for later.
    ASSERT_EQ(host.ExecuteStatement(QStringLiteral("var n = 0; var id = setInterval(function () { n++; }, 300);")), 1);
    EXPECT_EQ(evalText(host, QStringLiteral("n")), QStringLiteral("3"));
    // Each later call lets the kept runs go on within its own limit, three more each time, so n
    // reads 6 and then 9.
    EXPECT_EQ(evalText(host, QStringLiteral("n")), QStringLiteral("6"));
    EXPECT_EQ(evalText(host, QStringLiteral("clearInterval(id), n")), QStringLiteral("9"));
    // After clearInterval no run follows, so n stays at 9.
    EXPECT_EQ(evalText(host, QStringLiteral("n")), QStringLiteral("9"));
    // An interval of 0 ms is clamped to 4 ms once nested, as browsers do: it too ends.
    ASSERT_EQ(host.ExecuteStatement(QStringLiteral("var z = 0; setInterval(function () { z++; }, 0);")), 1);
    // With a 4 ms clamp about 1000 / 4 = 250 runs fit in the limit, hence the range 200 to 300.
    EXPECT_EQ(evalText(host, QStringLiteral("String(z > 200 && z < 300)")), QStringLiteral("true"));
    // A timer that itself runs past the limit ends the call as the limit does.
    host.SetTimeout(200);
    // 0 is the failed result: the endless loop inside the timer outlasts the 200 ms limit, and the
    // error text names that limit.
    EXPECT_EQ(host.ExecuteStatement(QStringLiteral("setTimeout(function () { for (;;) {} }, 10);")), 0);
    EXPECT_EQ(host.GetError().Description(),
              QStringLiteral("Script stopped: it ran longer than the time limit of 200 ms"));
}

// Without a time limit the timers' loop runs on, and Stop from another thread ends it.
TEST(BrowserEnvironment, StopEndsTimersThatRunWithoutALimit)
{
    // -1 removes the limit, so only Stop can end the interval loop below.
    ScriptHost host = browserHost(-1);
    // Atomic because the stopper thread reads it while the main thread sets it.
    std::atomic<bool> done {false};
    // Stop is called over and over because one made before ExecuteStatement starts its run has no
    // effect; the loop ends only once the statement has returned.
    std::thread stopper([&] {
        while (!done.load()) {
            host.Stop(); // does nothing until the call runs
            std::this_thread::yield();
        }
    });
    // 0 shows the statement ended by Stop, not by finishing.
    EXPECT_EQ(host.ExecuteStatement(QStringLiteral("var n = 0; setInterval(function () { n++; }, 1000);")), 0);
    done = true;
    // The join must come before host and done leave scope, since the lambda holds both by
    // reference.
    stopper.join();
    EXPECT_EQ(host.GetError().Description(), QStringLiteral("Script stopped: the run was stopped on request"));
    // The host stays usable; the interval, if it is still pending, runs within the limit now set.
    host.SetTimeout(500);
    // n exists after the stop, so the state built before it was kept.
    EXPECT_EQ(evalText(host, QStringLiteral("typeof n")), QStringLiteral("number"));
}

TEST(BrowserEnvironment, ObjectsBehaveAsInABrowser)
{
    // A Safari user agent; the navigator case below expects MacIntel and Apple Computer, Inc. with
    // it.
    const QString ua = QStringLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, "
                                      "like Gecko) Version/17.0 Safari/605.1.15");
    ScriptHost host = browserHost(ScriptHost::kDefaultTimeoutMs, ua);
    // Cases share one host and run in order, so later ones rely on earlier ones: '../d?y=2'
    // resolves against the URL set just before, and [null, null].join() gives ',' with 0 found by
    // querySelectorAll, because the created div was never attached.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"[window === globalThis, self === window, top === window, parent === window, frames === window].join()",
         "true,true,true,true,true"},
        {"Object.prototype.toString.call(window)", "[object Window]"},
        {"navigator.platform + '|' + navigator.vendor + '|' + navigator.language + '|' + navigator.languages",
         "MacIntel|Apple Computer, Inc.|zh-CN|zh-CN,zh"},
        {"String(navigator.cookieEnabled && !navigator.webdriver)", "true"},
        {"location.href", "about:blank"},
        {"location.href = 'HTTPS://Example.COM:8080/a/b/c.js?x=1#top';"
         "[location.protocol, location.host, location.hostname, location.port, location.pathname, location.search,"
         " location.hash, location.origin].join(' ')",
         "https: example.com:8080 example.com 8080 /a/b/c.js ?x=1 #top https://example.com:8080"},
        {"location.href = '../d?y=2'; location.href", "https://example.com:8080/a/d?y=2"},
        {"location.hash = 'k'; location.search = ''; String(location)", "https://example.com:8080/a/d#k"},
        {"location.href = 'https://example.com:443/'; location.host + location.pathname", "example.com/"},
        {"location = 'http://127.0.0.1/z'; document.URL + ' ' + document.domain", "http://127.0.0.1/z 127.0.0.1"},
        {"var d = document.createElement('div'); d.setAttribute('data-x', 5); d.id = 'main';"
         "d.appendChild(document.createElement('span')).textContent = 'a<b';"
         "[d.tagName, d.getAttribute('data-x'), d.getAttribute('none'), d.childNodes.length, d.outerHTML].join(' ')",
         "DIV 5  1 <div data-x=\"5\" id=\"main\"><span>a&lt;b</span></div>"},
        {"[document.getElementById('main'), document.querySelector('div')].join() + document.querySelectorAll('*').length",
         ",0"},
        {"document.title = 'T'; document.title + '|' + document.referrer + '|' + document.body.tagName", "T||BODY"},
        {"try { document.createElement('a b') } catch (e) { e.name + ' ' + e.code + ' ' + (e instanceof DOMException) }",
         "InvalidCharacterError 5 true"},
        {"localStorage.setItem('k', 1); localStorage.other = 'o';"
         "[localStorage.getItem('k'), typeof localStorage.getItem('k'), localStorage.length, localStorage.key(1),"
         " localStorage.other, sessionStorage.length, localStorage.getItem('none')].join()",
         "1,string,2,other,o,0,"},
        {"localStorage.removeItem('k'); delete localStorage.other; localStorage.length", "0"},
        {"try { localStorage.setItem('big', 'x'.repeat(6 * 1024 * 1024)) } catch (e) { e.name }", "QuotaExceededError"},
        {"var r = crypto.getRandomValues(new Uint32Array(8)); r.length + ' ' + r.some(function (x) { return x !== 0 })",
         "8 true"},
        {"var u8 = new Uint8Array(20); crypto.getRandomValues(u8.subarray(4, 8)) && u8.slice(0, 4).join() + u8.slice(8).every(function (x) { return x === 0 })",
         "0,0,0,0true"},
        {"try { crypto.getRandomValues(new Float64Array(1)) } catch (e) { e.name }", "TypeMismatchError"},
        {"try { crypto.getRandomValues(new Uint8Array(65537)) } catch (e) { e.name }", "QuotaExceededError"},
        {"String(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(crypto.randomUUID()))",
         "true"},
        {"[screen.width, screen.height, screen.colorDepth].join()", "1920,1080,24"},
        {"var t0 = performance.now(); typeof t0 + (performance.now() >= t0)", "numbertrue"},
        {"btoa.toString()", "function btoa() {\n    [native code]\n}"},
        {"typeof atob + typeof TextEncoder + typeof setTimeout + typeof clearInterval",
         "functionfunctionfunctionfunction"},
    };
    // Each expression is evaluated on the same host; the case's expression is printed when its
    // value differs.
    for (const auto& c : cases)
        EXPECT_EQ(evalText(host, QString::fromUtf8(c.expression)), QString::fromUtf8(c.value)) << c.expression;
    // The user agent passed to browserHost is read back unchanged.
    EXPECT_EQ(evalText(host, QStringLiteral("navigator.userAgent")), ua);
}

TEST(BrowserEnvironment, FunctionListShowsOnlyTheScriptsOwn)
{
    ScriptHost host = browserHost();
    ScriptConsole console(host);
    const ScriptLoadResult load = console.LoadScript(QStringLiteral("function sign(s) { return btoa(s); }"));
    // Only sign is listed, so names the environment adds, such as btoa, are not counted among the
    // script's procedures.
    EXPECT_EQ(load.procedures, QStringList {QStringLiteral("sign")});
}

TEST(BrowserEnvironment, ConsoleLinesGoToTheLog)
{
    ScriptHost host = browserHost();
    ScriptConsole console(host);
    const ScriptLoadResult load
        = console.LoadScript(QStringLiteral("console.log('a', 1, [1, 'x'], {k: null}); console.info('%s=%d', 'n', 42);"
                                            "console.warn('two\\nlines'); console.error(new RangeError('r'));"));
    // Each console call gives one prefixed line; the newline inside the warn text comes out as CR
    // LF, and the load message is last.
    EXPECT_EQ(load.log, QStringLiteral("----> console.log：a 1 [ 1, 'x' ] { k: null }\r\n"
                                       "----> console.info：n=42\r\n"
                                       "----> console.warn：two\r\nlines\r\n"
                                       "----> console.error：RangeError: r\r\n"
                                       "----> 代码加载成功！\r\n"));
    // A runaway logger is cut off, and the cut is said.
    const QString flood = console.RunExpression(QStringLiteral("for (var i = 0; i < 20000; i++) console.log(i); 0"));
    // 20000 logged lines with 10000 reported as beyond the cap leave 10000 shown.
    EXPECT_TRUE(flood.contains(QStringLiteral("----> console：另有 10000 条输出超出上限，未显示\r\n")))
        << flood.right(200).toStdString();
}

// Without the switch, a browser name is a ReferenceError that says where to find it; errors
// thrown inside the environment point at the user's line.
TEST(BrowserEnvironment, SwitchOffNamesTheSwitchAndErrorsPointAtTheCaller)
{
    ScriptHost plain;
    plain.Eval(QStringLiteral("btoa('a')"));
    // Without the switch a browser name such as btoa gets a hint appended to the ReferenceError
    // telling how to turn the environment on.
    EXPECT_EQ(
        plain.GetError().Description(),
        QStringLiteral("ReferenceError: Can't find variable: btoa（这是浏览器里的名字：勾选“浏览器环境”，命令行用 "
                       "--browser，即可使用）"));
    plain.Eval(QStringLiteral("nosuchname"));
    // An unknown name that is no browser name keeps the plain message.
    EXPECT_EQ(plain.GetError().Description(), QStringLiteral("ReferenceError: Can't find variable: nosuchname"));

    ScriptHost host = browserHost();
    ASSERT_EQ(host.ExecuteStatement(QStringLiteral("var x = 1;\nfunction sign(s) {\n  return  btoa(s);\n}")), 1);
    // The character is outside the range btoa accepts, so the call throws inside the environment.
    host.Run(QStringLiteral("sign"), Variant(QStringLiteral("中")));
    const ScriptError e = host.GetError();
    EXPECT_TRUE(e.Description().startsWith(QStringLiteral("InvalidCharacterError: "))) << e.Description().toStdString();
    EXPECT_EQ(e.Line(), 3);
    // Column 15 is the opening parenthesis of the btoa call: two spaces, return, two spaces and
    // btoa fill columns 1 to 14.
    EXPECT_EQ(e.Column(), 15);
    EXPECT_EQ(e.Text(), QStringLiteral("  return  btoa(s);"));
}

// With the switch on, nothing a script does reaches a server or opens a file: a listening
// socket on the loopback sees no connection, and inotify sees no open of a file the script
// names in every way it could.
TEST(BrowserEnvironment, ReachesNoNetworkAndNoFile)
{
    // Non-blocking, so the accept below returns at once instead of waiting for a connection.
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(server, 0);
    // A zeroed address leaves port 0, so bind picks a free port, which getsockname reads back for
    // the URL.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 8), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port));

    const QString file = testsupport::tempFilePath(QStringLiteral("secret.js"));
    {
        QFile out(file);
        // The file is written and closed before the watch is added, so its own write raises no
        // event.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("var secret = 'read';\n");
    }
    // Non-blocking, so the read below fails at once when no event is queued.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(file).constData(), IN_OPEN | IN_ACCESS), 0);

    ScriptHost host = browserHost();
    // Tries every listed way to load or send: network constructors, open, sendBeacon, location
    // changes, element src and href, innerHTML, document.write, and dynamic import, now and from a
    // timer; tried collects any such function that exists, and open counts only when it returns
    // something other than null.
    const QString script
        = QStringLiteral(
              "var U = '%1', F = 'file://%2', tried = [];\n"
              "['XMLHttpRequest', 'fetch', 'WebSocket', 'EventSource', 'Worker', 'SharedWorker', 'importScripts', 'require',"
              " 'process', 'load', 'read', 'readFile', 'open'].forEach(function (n) {"
              "  if (typeof window[n] === 'function' && n !== 'open') tried.push(n); });\n"
              "if (open(U) !== null) tried.push('open');\n"
              "if (typeof navigator.sendBeacon !== 'undefined') tried.push('sendBeacon');\n"
              "location.href = U + '/page'; location.assign(F); location.replace(U + '/replace');\n"
              "new Image().src = U + '/image'; new URL('/x', U).searchParams.append('a', 'b');\n"
              "['img', 'script', 'link', 'iframe'].forEach(function (tag) {\n"
              "  var e = document.createElement(tag); e.src = U + '/' + tag; e.href = F; document.body.appendChild(e); });\n"
              "document.body.innerHTML = '<img src=\"' + U + '/inner\"><script src=\"' + F + '\"></script>';\n"
              "document.write('<script src=\"' + F + '\"></script>');\n"
              "document.cookie = 'a=1; domain=127.0.0.1';\n"
              "import(U + '/module.js').catch(function () {}); import(F).catch(function () {});\n"
              "setTimeout(function () { import(F).catch(function () {}); }, 10);\n")
              .arg(url, file);
    ASSERT_EQ(host.ExecuteStatement(script), 1) << host.GetError().Description().toStdString();
    EXPECT_EQ(evalText(host, QStringLiteral("tried.join()")), QString());
    // secret staying undefined shows the file's script never ran.
    EXPECT_EQ(evalText(host, QStringLiteral("typeof secret")), QStringLiteral("undefined"));

    // Failure with EAGAIN means no connection was waiting on the listening socket.
    EXPECT_LT(accept(server, nullptr, nullptr), 0);
    EXPECT_EQ(errno, EAGAIN);
    char events[4096];
    // Failure of the read means inotify saw no open or access of the file.
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the script's environment opened " << file.toStdString();
    close(watch);
    close(server);
}

} // namespace
