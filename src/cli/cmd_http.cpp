/*
 * Implements the http command. Options are parsed into HttpOptions and checked in run. send then
 * builds SendInputs from an optional imported request, overlays whatever the command line gives,
 * and either prints the request without sending or hands it to sendAndPrint. Without --import, the
 * page's defaults apply: redirects are forbidden and certificate errors ignored. With --import,
 * the imported settings hold unless a flag changes them.
 */
#include "cli/command_p.h"
#include "cli/http_send_p.h"
#include "http/curl_command.h"
#include "http/request_import.h"
#include "http/send_workflow.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kName = "http";

// bodyGiven tells -d "" apart from no -d at all. It is set from the option's count after parsing.
struct HttpOptions {
    std::string url;
    std::vector<std::string> headers;
    std::string body;
    bool bodyGiven = false;
    std::string method;
    std::string proxy;
    bool http1Only = false;
    bool allowRedirects = false;
    bool verifyTls = false;
    bool noAutoEncode = false;
    std::string maxBody;
    std::string print;
    std::string importFile;
    int entry = 1;
    bool noSend = false;
    bool history = false;
    std::string historyMaxBody;
};

// The request of --import, or the page's defaults without it: redirects forbidden,
// certificate errors ignored. False when the file gives none (said on standard error).
bool importedRequest(const HttpOptions& options, SendInputs& inputs)
{
    // Without --import, inputs stay as given and send applies the page's defaults itself.
    if (options.importFile.empty())
        return true;
    QString text;
    QString error;
    if (!cli::readTextInput(cli::qText(options.importFile), &text, &error)) {
        // fail prints the message. Its status is not passed on; send returns kExitFailed when this
        // function returns false.
        cli::fail(kName, error, cli::kExitFailed);
        return false;
    }
    // The user's own command reads the files it names, as curl would.
    ImportOptions importOptions;
    importOptions.readFiles = true;
    const ImportResult result = importRequests(text, importOptions);
    if (result.requests.isEmpty()) {
        cli::fail(kName, QStringLiteral("--import: ") + result.error, cli::kExitFailed);
        return false;
    }
    // entry counts from 1, so --entry 3 on a file with 2 requests fails here.
    if (options.entry > result.requests.size()) {
        cli::fail(
            kName,
            QStringLiteral("--entry %1: the file holds %2 request(s)").arg(options.entry).arg(result.requests.size()),
            cli::kExitFailed);
        return false;
    }
    if (!result.skipped.isEmpty())
        cli::warn(kName, QStringLiteral("options not taken over: ") + result.skipped.join(QLatin1Char(' ')));
    // The chosen request is merged onto inputs by importedInputs, at index entry - 1.
    inputs = importedInputs(result.requests[options.entry - 1], inputs);
    return true;
}

int send(const HttpOptions& options)
{
    // The page's defaults: redirects forbidden, certificate errors ignored, bodies decoded
    // by their charset, a fresh session.
    SendInputs inputs;
    if (!importedRequest(options, inputs))
        return cli::kExitFailed;
    // What the command line gives overrides what was imported.
    if (!options.url.empty())
        inputs.url = cli::qText(options.url);
    for (const std::string& header : options.headers) {
        // Each -H line is appended with CR LF. Imported text without a trailing CR LF gets one
        // first, so "A: 1" plus -H "B: 2" becomes "A: 1\r\nB: 2\r\n".
        if (!inputs.headersText.isEmpty() && !inputs.headersText.endsWith(QLatin1String("\r\n")))
            inputs.headersText += QStringLiteral("\r\n");
        inputs.headersText += cli::qText(header) + QStringLiteral("\r\n");
    }
    if (options.bodyGiven) {
        inputs.body = cli::qText(options.body);
        // Dropping any imported raw body bytes makes the -d text the body that is sent.
        inputs.bodyBytes.reset();
    }
    if (!options.method.empty())
        inputs.method = cli::qText(options.method);
    if (!options.proxy.empty())
        inputs.proxy = cli::qText(options.proxy);
    if (options.http1Only)
        inputs.http1Only = true;
    // A flag always wins. Without the flag, the page default is forced only when nothing was
    // imported; otherwise the imported value stays. The same rule applies to ignoreErrors below.
    if (options.allowRedirects)
        inputs.forbidRedirects = false;
    else if (options.importFile.empty())
        inputs.forbidRedirects = true;
    if (options.verifyTls)
        inputs.ignoreErrors = false;
    else if (options.importFile.empty())
        inputs.ignoreErrors = true;
    // This is set on every send, imported or not.
    inputs.autoEncode = !options.noAutoEncode;
    if (!options.maxBody.empty())
        inputs.maxBodyBytes = cli::byteSize(options.maxBody);
    const QString print = cli::qText(options.print);
    // Checked after the import as well, because an imported request may carry no URL.
    if (inputs.url.trimmed().isEmpty())
        return cli::fail(kName, QStringLiteral("no URL: give one, or --import a request"), cli::kExitUsage);

    // --print curl writes the command before the send; --no-send stops there.
    if (options.noSend) {
        // run has already made sure --no-send comes with --print curl or code. curl prints the
        // command; code prints the request as planSend renders it.
        cli::writeText(print == QLatin1String("curl") ? curlCommand(inputs) + QLatin1Char('\n')
                                                      : planSend(inputs).requestCode);
        return cli::kExitOk;
    }
    cli::HttpSendOptions send;
    send.print = print;
    send.recordHistory = options.history;
    if (!options.historyMaxBody.empty())
        send.historyMaxBody = cli::byteSize(options.historyMaxBody);
    return cli::sendAndPrint(kName, inputs, send);
}

int run(cli::CommandLine& line)
{
    HttpOptions options;
    CLI::App& app = line.app();
    app.add_option("URL", options.url, "the address, as the page's address box takes it (needed without --import)");
    // allow_extra_args(false) makes each -H take exactly one value, so a later word is not
    // swallowed as another header.
    app.add_option("-H", options.headers, "a request header line, as in the page's header box (repeatable)")
        ->type_name("LINE")
        ->allow_extra_args(false);
    CLI::Option* bodyOption
        = app.add_option("-d", options.body, "the request body; one that is not empty makes the request a POST")
              ->type_name("BODY");
    app.add_option("-X", options.method,
                   "the method (GET, POST, PUT, DELETE, PATCH, HEAD, OPTIONS or any other); "
                   "without it GET, or POST with a body")
        ->type_name("METHOD");
    app.add_option("--proxy", options.proxy,
                   "a proxy: http://, https://, socks5:// or socks5h:// (names resolved by the proxy), with "
                   "user:password@ when it asks")
        ->type_name("URL");
    app.add_flag("--http1.1", options.http1Only, "HTTP/1.1 only (HTTP/2 is used where a TLS server offers it)");
    auto importOption
        = app.add_option("--import", options.importFile,
                         "sends the request of a cURL command (bash, cmd or PowerShell form), a fetch call or a HAR "
                         "file (- for standard input); the options given here override the imported ones")
              ->type_name("FILE");
    // --entry is refused unless --import is also given.
    app.add_option("--entry", options.entry, "the N-th request of a HAR file (1 unless given)")
        ->type_name("N")
        ->check(CLI::PositiveNumber)
        ->needs(importOption);
    app.add_flag("--no-send", options.noSend, "prints the request as --print curl or code gives it, without sending");
    app.add_flag("--allow-redirects", options.allowRedirects, "follows redirects (the page forbids them)");
    app.add_flag("--verify-tls", options.verifyTls,
                 "refuses a certificate that does not verify (the page ignores certificate errors)");
    app.add_flag("--no-auto-encode", options.noAutoEncode,
                 "reads the body in the system code page whatever its charset (as 自动编码转换 unticked)");
    app.add_option("--max-body", options.maxBody,
                   "the most of the answer's body kept (1G unless given); an answer going on beyond it is stopped "
                   "there, what came of it shown")
        ->type_name("SIZE")
        ->check(CLI::Validator(
            [](std::string& value) {
                return cli::byteSize(value) > 0
                           ? std::string()
                           : std::string("a size above 0 is needed, such as 65536, 512K, 64M or 1G");
            },
            std::string()));
    app.add_option("--print", options.print,
                   "prints one view only: headers, cookie, cookies, body, code, html, status, curl (the request as "
                   "a bash cURL command) or timing (the phases of the send, one a line, in ms)")
        ->type_name("WHAT")
        ->check(CLI::IsMember(cli::httpPrintChoices()));
    app.add_flag("--history", options.history,
                 "records the send in the history ($XDG_DATA_HOME/lanzhou/lanzhou.sqlite3), as the page does");
    app.add_option("--history-max-body", options.historyMaxBody,
                   "the most of the answer's body the history keeps (16M unless given); the rest is noted as cut")
        ->type_name("SIZE")
        ->check(CLI::Validator(
            [](std::string& value) {
                return cli::byteSize(value) > 0 ? std::string()
                                                : std::string("a size above 0 is needed, such as 65536, 512K or 16M");
            },
            std::string()));
    app.footer("Without --print: the status line, the response headers and the body. Exit 1 when no answer "
               "comes back (the status line says why), when the answer was stopped at --max-body, or when the send "
               "is cancelled. Characters of the request body that its charset (GBK unless the Content-Type names "
               "one) cannot hold go as \"?\", and a warning on standard error counts them.");
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    // The count tells whether -d was given at all, even with an empty body.
    options.bodyGiven = bodyOption->count() > 0;
    // --no-send is checked here, before Qt starts, so a wrong combination fails at once as a
    // command-line error.
    if (options.noSend && options.print != "curl" && options.print != "code")
        return cli::failLine(kName, "--no-send needs --print curl or --print code");
    if (options.url.empty() && options.importFile.empty())
        return cli::failLine(kName, "a URL is needed (or --import FILE)");
    return cli::runWithQt(line, [&options] { return send(options); });
}

} // namespace

LANZHOU_CLI_COMMAND(
    kName,
    "[URL] [--import FILE [--entry N]] [-X METHOD] [-H LINE]... [-d BODY] [--proxy URL] [--http1.1] "
    "[--allow-redirects] [--verify-tls] [--no-auto-encode] [--max-body SIZE] [--print WHAT] [--no-send] [--history [--history-max-body SIZE]]",
    "sends a request as the POST调试 page does, or one imported from a cURL command, fetch call or HAR file; WHAT: "
    "headers, cookie, cookies, body, code, html, status, curl, timing; "
    "SIZE (1G unless given; K, M, G): the most of the answer's body kept (exit 1 when cut); "
    "SIGINT or SIGTERM cancels the send (status 已取消, exit 1); --history records it (see history)",
    run);
