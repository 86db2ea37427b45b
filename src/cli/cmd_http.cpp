#include "base/cancel_flag.h"
#include "cli/command_p.h"
#include "convert/text_codec.h"
#include "http/http_session.h"
#include "http/send_workflow.h"

#include <csignal>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The send that SIGINT and SIGTERM stop; cancel() is safe in a signal handler.
std::atomic<CancelFlag*> g_cancelOnSignal {nullptr};

void cancelOnSignal(int)
{
    if (CancelFlag* cancel = g_cancelOnSignal.load())
        cancel->cancel();
}

// While it lives, SIGINT and SIGTERM cancel the send instead of ending the program, so
// that it still says what happened.
class SignalsCancel {
public:
    explicit SignalsCancel(CancelFlag& cancel)
    {
        g_cancelOnSignal.store(&cancel);
        struct sigaction action = {};
        action.sa_handler = cancelOnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~SignalsCancel()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        g_cancelOnSignal.store(nullptr);
    }
    SignalsCancel(const SignalsCancel&) = delete;
    SignalsCancel& operator=(const SignalsCancel&) = delete;

private:
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

constexpr const char* kName = "http";

const std::vector<std::string> kPrintChoices {"headers", "cookie", "cookies", "body", "code", "html", "status"};

QString cookieLines(const QList<CookieRow>& rows)
{
    QString text;
    for (const CookieRow& row : rows)
        text += row.name + QLatin1Char('\t') + row.value + QLatin1Char('\t') + row.type + QLatin1Char('\n');
    return text;
}

QString chosenOutput(const SendOutcome& out, const QString& what)
{
    if (what == QLatin1String("headers"))
        return out.responseHeaders;
    if (what == QLatin1String("cookie"))
        return out.cookieText;
    if (what == QLatin1String("cookies"))
        return cookieLines(out.cookies);
    if (what == QLatin1String("body"))
        return out.bodyText;
    if (what == QLatin1String("code"))
        return out.requestCode;
    if (what == QLatin1String("html"))
        return out.html;
    return out.status + QLatin1Char('\n');
}

// The options, as the page's controls they stand for.
// A size as --max-body takes it: a whole number of bytes, or of KiB, MiB or GiB with K, M or
// G after it (any letter case, "KB" or "KiB" as well); 0 when it is no such size, or 0.
std::int64_t byteSize(const std::string& text)
{
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 15)
        return 0;
    std::string unit;
    for (const char c : text.substr(digits))
        unit += char(std::tolower(static_cast<unsigned char>(c)));
    int shift = unit.empty() || unit == "b" ? 0 : -1;
    const std::string after = unit.empty() ? std::string() : unit.substr(1);
    if (shift < 0 && (after.empty() || after == "b" || after == "ib"))
        shift = unit[0] == 'k' ? 10 : unit[0] == 'm' ? 20 : unit[0] == 'g' ? 30 : -1;
    const std::int64_t number = std::stoll(text.substr(0, digits));
    if (shift < 0 || number > (std::numeric_limits<std::int64_t>::max() >> shift))
        return 0;
    return number << shift;
}

struct HttpOptions {
    std::string url;
    std::vector<std::string> headers;
    std::string body;
    bool allowRedirects = false;
    bool verifyTls = false;
    bool noAutoEncode = false;
    std::string maxBody;
    std::string print;
};

int send(const HttpOptions& options)
{
    // The page's defaults: redirects forbidden, certificate errors ignored, bodies decoded
    // by their charset, a fresh session.
    SendInputs inputs;
    inputs.url = cli::qText(options.url);
    for (const std::string& header : options.headers)
        inputs.headersText += cli::qText(header) + QStringLiteral("\r\n");
    inputs.body = cli::qText(options.body);
    inputs.forbidRedirects = !options.allowRedirects;
    inputs.ignoreErrors = !options.verifyTls;
    inputs.autoEncode = !options.noAutoEncode;
    if (!options.maxBody.empty())
        inputs.maxBodyBytes = byteSize(options.maxBody);
    const QString print = cli::qText(options.print);

    // The body's text is decoded only for what prints it.
    if (!print.isEmpty() && print != QLatin1String("body"))
        inputs.bodyForm = BodyForm::BytesOnly;

    HttpSession session;
    const TextCodec codec;
    CancelFlag cancel;
    SendOutcome out;
    {
        const SignalsCancel signalsCancel(cancel);
        out = runSend(session, codec, inputs, &cancel);
    }

    // Characters of the body that went out as "?" are worth a line where a script sees it.
    if (!out.bodyNote.isEmpty())
        cli::warn(kName, out.bodyNote);
    if (out.cancelled) {
        cli::writeText(out.status + QLatin1Char('\n'));
    } else if (print.isEmpty()) {
        // In two writes: the body's text is not copied to join it to the rest.
        cli::writeText(out.status + QLatin1Char('\n') + out.responseHeaders);
        cli::writeText(out.bodyText);
    } else {
        cli::writeText(chosenOutput(out, print));
    }
    // An answer cut at the body limit is not the whole answer.
    return out.answered && !out.bodyLimitReached ? cli::kExitOk : cli::kExitFailed;
}

int run(cli::CommandLine& line)
{
    HttpOptions options;
    CLI::App& app = line.app();
    app.add_option("URL", options.url, "the address, as the page's address box takes it")->required();
    app.add_option("-H", options.headers, "a request header line, as in the page's header box (repeatable)")
        ->type_name("LINE")
        ->allow_extra_args(false);
    app.add_option("-d", options.body, "the request body; one that is not empty makes the request a POST")
        ->type_name("BODY");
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
                return byteSize(value) > 0 ? std::string()
                                           : std::string("a size above 0 is needed, such as 65536, 512K, 64M or 1G");
            },
            std::string()));
    app.add_option("--print", options.print,
                   "prints one view only: headers, cookie, cookies, body, code, html or status")
        ->type_name("WHAT")
        ->check(CLI::IsMember(kPrintChoices));
    app.footer("Without --print: the status line, the response headers and the body. Exit 1 when no answer "
               "comes back (the status line says why), when the answer was stopped at --max-body, or when the send "
               "is cancelled. Characters of the request body that its charset (GBK unless the Content-Type names "
               "one) cannot hold go as \"?\", and a warning on standard error counts them.");
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    return cli::runWithQt(line, [&options] { return send(options); });
}

} // namespace

LANZHOU_CLI_COMMAND(
    kName,
    "URL [-H LINE]... [-d BODY] [--allow-redirects] [--verify-tls] [--no-auto-encode] [--max-body SIZE] "
    "[--print WHAT]",
    "sends a request as the POST调试 page does; WHAT: headers, cookie, cookies, body, code, html, status; "
    "SIZE (1G unless given; K, M, G): the most of the answer's body kept (exit 1 when cut); "
    "SIGINT or SIGTERM cancels the send (status 已取消, exit 1)",
    run);
