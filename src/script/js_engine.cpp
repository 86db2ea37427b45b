#include "script/js_engine_p.h"

#include "script/beautify_lexer_p.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>
#include <vector>

// Exported by the engine library but missing from its public headers: bounds the run time of
// every entry into a context group and asks the callback whether to stop.
extern "C" void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                    bool (*callback)(JSContextRef, void*), void* data);
// From the engine library's GLib interface (gboolean is an int); declared here so that the
// folder needs no GLib headers.
extern "C" int jsc_options_set_boolean(const char* option, int value);

// browser_environment.js, built in by cmake/embed_text.cmake.
extern const unsigned char kBrowserEnvironmentScript[];
extern const std::size_t kBrowserEnvironmentScriptSize;

namespace scriptdetail {

namespace {

// The engine checks back this often while a script runs, so Stop takes effect soon and the
// time limit is kept to within this much.
constexpr int kCheckIntervalMs = 50;

const QString kSourcePrefix = QStringLiteral("lanzhou-script-");
const QString kExpressionPrefix = QStringLiteral("lanzhou-expression-");
constexpr char kEnvironmentUrl[] = "lanzhou-browser-environment";

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

thread_local QString t_callStatus;

// Host objects as scripts see them.
struct HostData {
    std::shared_ptr<HostObject> host;
    std::weak_ptr<JsEngine> engine;
};
struct MethodData {
    std::shared_ptr<HostObject> host;
    std::weak_ptr<JsEngine> engine;
    QString name;
};

bool findMember(const HostObject& host, const QString& name, HostObject::Member* member)
{
    for (const HostObject::Member& m : host.members()) {
        if (m.name.compare(name, Qt::CaseInsensitive) == 0) {
            *member = m;
            return true;
        }
    }
    return false;
}

JSValueRef methodCall(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                      JSValueRef*)
{
    auto* data = static_cast<MethodData*>(JSObjectGetPrivate(function));
    const std::shared_ptr<JsEngine> engine = data ? data->engine.lock() : nullptr;
    if (!engine)
        return JSValueMakeUndefined(ctx);
    QList<Variant> args;
    for (size_t i = 0; i < argc; ++i)
        args.append(engine->toVariant(ctx, argv[i]));
    return engine->toJs(ctx, data->host->invoke(data->name, args));
}

void methodFinalize(JSObjectRef object)
{
    delete static_cast<MethodData*>(JSObjectGetPrivate(object));
}

JSClassRef methodClass()
{
    static const JSClassRef cls = [] {
        JSClassDefinition def = kJSClassDefinitionEmpty;
        def.className = "HostMethod";
        def.callAsFunction = methodCall;
        def.finalize = methodFinalize;
        return JSClassCreate(&def);
    }();
    return cls;
}

JSValueRef hostGetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef*)
{
    auto* data = static_cast<HostData*>(JSObjectGetPrivate(object));
    const std::shared_ptr<JsEngine> engine = data ? data->engine.lock() : nullptr;
    HostObject::Member member;
    if (!engine || !findMember(*data->host, toQString(propertyName), &member))
        return nullptr; // not ours: the prototype answers (toString and the like)
    if (member.method)
        return JSObjectMake(ctx, methodClass(), new MethodData {data->host, data->engine, member.name});
    return engine->toJs(ctx, data->host->property(member.name));
}

void hostGetPropertyNames(JSContextRef, JSObjectRef object, JSPropertyNameAccumulatorRef names)
{
    auto* data = static_cast<HostData*>(JSObjectGetPrivate(object));
    if (!data)
        return;
    for (const HostObject::Member& m : data->host->members())
        JSPropertyNameAccumulatorAddName(names, JsString(m.name).get());
}

void hostFinalize(JSObjectRef object)
{
    delete static_cast<HostData*>(JSObjectGetPrivate(object));
}

JSClassRef hostClass()
{
    static const JSClassRef cls = [] {
        JSClassDefinition def = kJSClassDefinitionEmpty;
        def.className = "HostObject";
        def.getProperty = hostGetProperty;
        def.getPropertyNames = hostGetPropertyNames;
        def.finalize = hostFinalize;
        return JSClassCreate(&def);
    }();
    return cls;
}

JSValueRef property(JSContextRef ctx, JSObjectRef object, const char* name)
{
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(ctx, object, JsString(name).get(), &exception);
    return exception ? nullptr : value;
}

QString stringOf(JSContextRef ctx, JSValueRef value, bool* ok = nullptr)
{
    JSValueRef exception = nullptr;
    const JsString s = JsString::adopt(JSValueToStringCopy(ctx, value, &exception));
    if (ok)
        *ok = s.get() != nullptr && !exception;
    return s.get() ? toQString(s.get()) : QString();
}

int intProperty(JSContextRef ctx, JSObjectRef object, const char* name)
{
    JSValueRef v = property(ctx, object, name);
    if (!v || !JSValueIsNumber(ctx, v))
        return 0;
    const double d = JSValueToNumber(ctx, v, nullptr);
    return d >= 0 && d < double(INT_MAX) ? int(d) : 0;
}

// OLE dates count days from 1899-12-30 in local time; scripts count milliseconds since 1970 UTC.
double oleDateToEpochMs(double oleDate)
{
    const double days = std::trunc(oleDate);
    const double fraction = std::abs(oleDate - days);
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    const qint64 msOfDay = qint64(std::llround(fraction * 86400000.0));
    const QDateTime local(date, QTime(0, 0).addMSecs(int(std::min<qint64>(msOfDay, 86399999))));
    return double(local.toMSecsSinceEpoch());
}

double epochMsToOleDate(double ms)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(ms));
    const double days = double(QDate(1899, 12, 30).daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
    return days < 0 ? days - fraction : days + fraction;
}

// ---- the browser environment's native hooks

// Console output kept between takes: enough for any honest script, bounded for a runaway one.
constexpr int kConsoleMessageLimit = 10000;
constexpr qsizetype kConsoleCharLimit = 1 << 20;
// crypto.getRandomValues gives at most this many bytes a call, as browsers do.
constexpr int kRandomBytesLimit = 65536;

enum class Hook { Print, RandomBytes, Now };
struct HookData {
    std::weak_ptr<JsEngine> engine;
    Hook hook;
};

JSValueRef hookCall(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                    JSValueRef* exception)
{
    auto* data = static_cast<HookData*>(JSObjectGetPrivate(function));
    const std::shared_ptr<JsEngine> engine = data ? data->engine.lock() : nullptr;
    if (!engine)
        return JSValueMakeUndefined(ctx);
    switch (data->hook) {
    case Hook::Print:
        if (argc >= 2)
            engine->appendConsole(stringOf(ctx, argv[0]), stringOf(ctx, argv[1]));
        return JSValueMakeUndefined(ctx);
    case Hook::RandomBytes: {
        const double wanted = argc >= 1 ? JSValueToNumber(ctx, argv[0], nullptr) : 0;
        const int count = wanted > 0 ? int(std::min<double>(wanted, kRandomBytesLimit)) : 0;
        QByteArray bytes(count, '\0');
        if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
            JSValueRef message = JSValueMakeString(ctx, JsString("No random bytes could be had").get());
            *exception = JSObjectMakeError(ctx, 1, &message, nullptr);
            return nullptr;
        }
        return JSValueMakeString(ctx, JsString(QString::fromLatin1(bytes)).get());
    }
    case Hook::Now:
        return JSValueMakeNumber(ctx, engine->environmentMs());
    }
    return JSValueMakeUndefined(ctx);
}

void hookFinalize(JSObjectRef object)
{
    delete static_cast<HookData*>(JSObjectGetPrivate(object));
}

JSClassRef hookClass()
{
    static const JSClassRef cls = [] {
        JSClassDefinition def = kJSClassDefinitionEmpty;
        def.className = "BrowserHook";
        def.callAsFunction = hookCall;
        def.finalize = hookFinalize;
        return JSClassCreate(&def);
    }();
    return cls;
}

void setMember(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value)
{
    JSObjectSetProperty(ctx, object, JsString(name).get(), value, kJSPropertyAttributeNone, nullptr);
}

// The names the browser environment gives, which a plain engine lacks.
bool isBrowserName(const QString& name)
{
    static const QStringList kNames
        = {QStringLiteral("window"),       QStringLiteral("self"),           QStringLiteral("top"),
           QStringLiteral("parent"),       QStringLiteral("frames"),         QStringLiteral("navigator"),
           QStringLiteral("location"),     QStringLiteral("document"),       QStringLiteral("screen"),
           QStringLiteral("localStorage"), QStringLiteral("sessionStorage"), QStringLiteral("atob"),
           QStringLiteral("btoa"),         QStringLiteral("setTimeout"),     QStringLiteral("setInterval"),
           QStringLiteral("clearTimeout"), QStringLiteral("clearInterval"),  QStringLiteral("TextEncoder"),
           QStringLiteral("TextDecoder"),  QStringLiteral("crypto"),         QStringLiteral("performance"),
           QStringLiteral("console"),      QStringLiteral("DOMException"),   QStringLiteral("requestAnimationFrame"),
           QStringLiteral("alert"),        QStringLiteral("Event"),          QStringLiteral("HTMLElement")};
    return kNames.contains(name);
}

} // namespace

// ---- strings

QString toQString(JSStringRef string)
{
    return QString(reinterpret_cast<const QChar*>(JSStringGetCharactersPtr(string)),
                   qsizetype(JSStringGetLength(string)));
}

JsString::JsString(const QString& text)
    : m_string(JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.utf16()), size_t(text.size())))
{
}

JsString::JsString(const char* latin1)
    : m_string(JSStringCreateWithUTF8CString(latin1))
{
}

JsString::~JsString()
{
    if (m_string)
        JSStringRelease(m_string);
}

// ---- status

void setCallStatus(const QString& failure)
{
    t_callStatus = failure;
}

const QString& callStatus()
{
    return t_callStatus;
}

QString failureText(const ScriptError& error)
{
    return QStringLiteral("Exception: ")
           + (error.Description().isEmpty() ? QStringLiteral("script error") : error.Description());
}

// ---- object references

ObjectData::ObjectData(const std::shared_ptr<JsEngine>& engine, JSContextRef ctx, JSObjectRef object)
    : engine(engine)
    , context(JSGlobalContextRetain(JSContextGetGlobalContext(ctx)))
    , object(object)
{
    JSValueProtect(context, object);
}

ObjectData::~ObjectData()
{
    if (context) {
        JSValueUnprotect(context, object);
        JSGlobalContextRelease(context);
    }
}

bool objectDefaultValue(const ObjectData& data, Variant* primitive, bool forDate)
{
    if (data.host) {
        // A host object stands for its unnamed default member, when it has one.
        HostObject::Member member;
        if (!findMember(*data.host, QString(), &member) || member.method)
            return false;
        *primitive = data.host->property(member.name);
        return true;
    }
    if (!data.engine || !data.context)
        return false;
    JsEngine::CallScope scope(*data.engine);
    JSContextRef ctx = data.context;
    if (forDate && JSValueIsDate(ctx, data.object)) {
        JSValueRef exception = nullptr;
        const double ms = JSValueToNumber(ctx, data.object, &exception);
        if (exception || !std::isfinite(ms))
            return false;
        *primitive = Variant::fromDate(epochMsToOleDate(ms));
        return true;
    }
    // Dates stand for their text, other objects for valueOf when it gives a primitive, else toString.
    static const char* kBody
        = "if (o instanceof Date) return String(o);"
          "var v = typeof o.valueOf === 'function' ? o.valueOf() : o;"
          "return (v !== null && (typeof v === 'object' || typeof v === 'function')) ? String(o) : v;";
    const JsString param("o");
    const JSStringRef params[] = {param.get()};
    JSValueRef exception = nullptr;
    JSObjectRef helper = JSObjectMakeFunction(ctx, nullptr, 1, params, JsString(kBody).get(), nullptr, 1, &exception);
    if (!helper || exception)
        return false;
    JSValueRef arg = data.object;
    JSValueRef value = JSObjectCallAsFunction(ctx, helper, nullptr, 1, &arg, &exception);
    if (!value || exception)
        return false;
    *primitive = data.engine->toVariant(ctx, value);
    return primitive->kind() != VariantKind::Object;
}

// ---- engine

std::shared_ptr<JsEngine> JsEngine::create()
{
    // By default the engine interrupts optimised code with a signal to the running thread.
    // That signal never reaches a loop in a function optimised during an earlier run that the
    // watchdog ended: the second `spin()` ran on past every stop and the time limit. With
    // polling traps every loop back edge of compiled code checks the watchdog's request, so
    // each run ends, however many came before. The option must be set before the first VM.
    static std::once_flag pollingTraps;
    std::call_once(pollingTraps, [] { jsc_options_set_boolean("usePollingTraps", 1); });
    std::shared_ptr<JsEngine> engine(new JsEngine());
    engine->m_userAgent = ScriptHost::defaultUserAgent();
    engine->m_group.reset(JSContextGroupCreate());
    if (!engine->m_group)
        return nullptr;
    engine->armTimeLimit();
    engine->m_context.reset(JSGlobalContextCreateInGroup(engine->m_group.get(), nullptr));
    if (!engine->m_context)
        return nullptr;
    return engine;
}

JsEngine::~JsEngine()
{
    releaseTimerRunner();
}

void JsEngine::setLanguage(const QString& language)
{
    static const QStringList kNames = {QStringLiteral("JScript"), QStringLiteral("JavaScript")};
    m_hasLanguage = false;
    for (const QString& name : kNames)
        m_hasLanguage = m_hasLanguage || language.compare(name, Qt::CaseInsensitive) == 0;
    m_language = m_hasLanguage ? language : QString();
}

void JsEngine::setTimeoutMs(int milliseconds)
{
    m_timeoutMs = milliseconds > 0 ? milliseconds : -1;
    armTimeLimit();
}

void JsEngine::armTimeLimit()
{
    const int timeout = m_timeoutMs.load();
    const int interval = timeout > 0 ? std::min(timeout, kCheckIntervalMs) : kCheckIntervalMs;
    JSContextGroupSetExecutionTimeLimit(m_group.get(), interval / 1000.0, &JsEngine::shouldTerminate, this);
}

bool JsEngine::shouldTerminate(JSContextRef, void* data)
{
    auto* self = static_cast<JsEngine*>(data);
    if (self->m_stopRequested.load()) {
        self->m_stopReason = int(StopReason::Stopped);
        return true;
    }
    const int timeout = self->m_timeoutMs.load();
    if (timeout > 0 && nowMs() - self->m_startMs.load() >= timeout) {
        self->m_stopReason = int(StopReason::TimedOut);
        return true;
    }
    // The engine asks only once per limit; setting it again keeps it asking.
    self->armTimeLimit();
    return false;
}

JsEngine::CallScope::CallScope(JsEngine& engine)
    : m_engine(engine)
{
    if (m_engine.m_depth++ == 0) {
        m_engine.m_stopReason = int(StopReason::None);
        m_engine.m_stopRequested = false;
        m_engine.m_startMs = nowMs();
        m_engine.m_running = true;
    }
}

JsEngine::CallScope::~CallScope()
{
    if (--m_engine.m_depth == 0)
        m_engine.m_running = false;
}

void JsEngine::stop()
{
    if (m_running.load())
        m_stopRequested = true;
}

bool JsEngine::reset()
{
    JSGlobalContextRef fresh = JSGlobalContextCreateInGroup(m_group.get(), nullptr);
    if (!fresh)
        return false;
    releaseTimerRunner();
    m_context.reset(fresh);
    m_sourceBase += int(m_sources.size());
    m_sources.clear();
    m_definitions.clear();
    m_definitionsReady.clear();
    m_console = ScriptConsoleOutput();
    m_consoleChars = 0;
    return !m_browser || installBrowserEnvironment();
}

void JsEngine::releaseTimerRunner()
{
    if (m_timerRunner && m_context)
        JSValueUnprotect(m_context.get(), m_timerRunner);
    m_timerRunner = nullptr;
}

bool JsEngine::installBrowserEnvironment()
{
    JSGlobalContextRef ctx = m_context.get();
    CallScope scope(*this);
    m_environmentStart = std::chrono::steady_clock::now();
    JSValueRef exception = nullptr;
    const JsString script(QString::fromUtf8(reinterpret_cast<const char*>(kBrowserEnvironmentScript),
                                            qsizetype(kBrowserEnvironmentScriptSize)));
    const JsString url(kEnvironmentUrl);
    JSValueRef maker = JSEvaluateScript(ctx, script.get(), nullptr, url.get(), 1, &exception);
    if (!maker || exception || !JSValueIsObject(ctx, maker))
        return false;
    JSObjectRef hooks = JSObjectMake(ctx, nullptr, nullptr);
    const struct {
        const char* name;
        Hook hook;
    } table[] = {{"print", Hook::Print}, {"randomBytes", Hook::RandomBytes}, {"now", Hook::Now}};
    for (const auto& entry : table)
        setMember(ctx, hooks, entry.name, JSObjectMake(ctx, hookClass(), new HookData {weak_from_this(), entry.hook}));
    setMember(ctx, hooks, "userAgent", JSValueMakeString(ctx, JsString(m_userAgent).get()));
    JSValueRef args[] = {JSContextGetGlobalObject(ctx), hooks};
    JSValueRef runner = JSObjectCallAsFunction(ctx, JSValueToObject(ctx, maker, nullptr), nullptr, 2, args, &exception);
    if (!runner || exception || !JSValueIsObject(ctx, runner))
        return false;
    m_timerRunner = JSValueToObject(ctx, runner, nullptr);
    JSValueProtect(ctx, m_timerRunner);
    return true;
}

double JsEngine::environmentMs() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_environmentStart).count();
}

void JsEngine::appendConsole(const QString& level, const QString& text)
{
    if (m_console.messages.size() >= kConsoleMessageLimit || m_consoleChars + text.size() > kConsoleCharLimit) {
        ++m_console.dropped;
        return;
    }
    m_consoleChars += text.size();
    m_console.messages.append({level, text});
}

ScriptConsoleOutput JsEngine::takeConsoleOutput()
{
    ScriptConsoleOutput output = std::move(m_console);
    m_console = ScriptConsoleOutput();
    m_consoleChars = 0;
    return output;
}

bool JsEngine::runTimers()
{
    // Only the outermost call runs them, and not one already ended by the limit or a stop.
    if (!m_timerRunner || m_depth != 1 || StopReason(m_stopReason.load()) != StopReason::None)
        return true;
    JSGlobalContextRef ctx = m_context.get();
    JSValueRef limit = JSValueMakeNumber(ctx, m_timeoutMs.load());
    JSValueRef exception = nullptr;
    if (JSObjectCallAsFunction(ctx, m_timerRunner, nullptr, 1, &limit, &exception))
        return true;
    if (StopReason(m_stopReason.load()) != StopReason::None) {
        setErrorFromException(ctx, exception);
        return false;
    }
    // The runner catches what the timers throw; anything else is the environment's own fault.
    appendConsole(QStringLiteral("error"), QStringLiteral("Uncaught ") + stringOf(ctx, exception));
    return true;
}

namespace {

// The quoted text of "Unexpected token 'X'" and the like; empty when there is none.
QString quotedToken(const QString& description)
{
    const qsizetype open = description.indexOf(u'\'');
    const qsizetype close = description.lastIndexOf(u'\'');
    return open >= 0 && close > open + 1 ? description.mid(open + 1, close - open - 1) : QString();
}

// A line break after this token changes nothing for the parser: no statement ends with it,
// and no rule forbids a line break after it, so that no semicolon can be inserted there.
bool breakMayFollow(const beautify::Token& t, QStringView text)
{
    using beautify::TokenType;
    switch (t.type) {
    case TokenType::StartExpr:
    case TokenType::StartBlock:
    case TokenType::Comma:
    case TokenType::Semicolon:
    case TokenType::Equals:
    case TokenType::Dot:
        return true;
    case TokenType::Operator:
        return text != u"++" && text != u"--";
    default:
        return false;
    }
}

} // namespace

int JsEngine::syntaxErrorColumnBySplitting(const QString& code, int line, qsizetype lineStart, qsizetype lineEnd,
                                           const QString& description)
{
    // The engine names the line of a syntax error, and a parse is all it takes to learn the
    // line: the error's line is parsed once more with line breaks put where they change
    // nothing, and the line the error then lands on narrows it down to a few tokens.
    // The tokenizer cannot tell where an HTML-like comment hides code; such lines go the
    // slow way.
    const QStringView lineText = QStringView(code).mid(lineStart, lineEnd - lineStart);
    if (lineText.contains(u"<!--") || lineText.contains(u"-->") || code.size() >= qsizetype(INT_MAX))
        return 0;
    // The tokenizer knows line feeds only; a carriage return is a blank to it.
    QString lexed = code;
    lexed.replace(u'\r', u' ');
    beautify::CommentStore comments;
    beautify::Lexer lexer(beautify::View(reinterpret_cast<const char16_t*>(lexed.constData()), size_t(lexed.size())),
                          &comments);
    struct Piece {
        qsizetype begin;
        qsizetype end;
    };
    std::vector<Piece> tokens; // the main tokens that start on the line
    std::vector<qsizetype> breaks; // where a line break goes, after tokens on the line
    for (;;) {
        const beautify::Token t = lexer.nextMain();
        comments.dropBefore(comments.end());
        if (t.type == beautify::TokenType::Eof || t.pos >= lineEnd)
            break;
        if (t.pos < lineStart)
            continue;
        tokens.push_back({t.pos, t.pos + t.len});
        if (t.pos + t.len < lineEnd && breakMayFollow(t, QStringView(code).mid(t.pos, t.len)))
            breaks.push_back(t.pos + t.len);
    }
    if (tokens.empty())
        return 0;
    // The text ran out after the line's last token.
    if (description.endsWith(QLatin1String("Unexpected end of script")))
        return int(std::min(tokens.back().end, lineEnd) - lineStart + 1);
    QString split;
    split.reserve(code.size() + qsizetype(breaks.size()));
    qsizetype from = 0;
    for (const qsizetype at : breaks) {
        split += QStringView(code).mid(from, at - from);
        split += u'\n';
        from = at;
    }
    split += QStringView(code).mid(from);
    JSValueRef exception = nullptr;
    if (JSCheckScriptSyntax(m_context.get(), JsString(split).get(), nullptr, 1, &exception) || !exception
        || stringOf(m_context.get(), exception) != description)
        return 0;
    JSObjectRef object = JSValueToObject(m_context.get(), exception, nullptr);
    const int splitLine = object ? intProperty(m_context.get(), object, "line") : 0;
    if (splitLine < line || splitLine > line + int(breaks.size()))
        return 0;
    const size_t piece = size_t(splitLine - line);
    const qsizetype begin = piece == 0 ? lineStart : breaks[piece - 1];
    const qsizetype end = piece == breaks.size() ? lineEnd : breaks[piece];
    std::vector<Piece> candidates;
    for (const Piece& t : tokens) {
        if (t.begin >= begin && t.begin < end)
            candidates.push_back(t);
    }
    if (candidates.empty())
        return 0;
    if (candidates.size() > 1) {
        // "Unexpected token 'X'": the one token X among them.
        const QString token = quotedToken(description);
        std::vector<Piece> named;
        for (const Piece& t : candidates) {
            if (!token.isEmpty() && QStringView(code).mid(t.begin, t.end - t.begin) == token)
                named.push_back(t);
        }
        if (named.size() != 1)
            return syntaxErrorColumnBySearch(code, line, begin, end, description);
        candidates = named;
    }
    return int(candidates.front().begin - lineStart + 1);
}

int JsEngine::syntaxErrorColumnBySearch(const QString& code, int line, qsizetype lineStart, qsizetype lineEnd,
                                        const QString& description)
{
    // The parser stops at the offending token, so the shortest prefix of the code that still
    // fails with the same message on the same line ends with that token; a shorter one runs
    // out of text first. Each try parses the code up to there.
    qsizetype columnBase = lineStart;
    while (columnBase > 0 && code[columnBase - 1] != u'\r' && code[columnBase - 1] != u'\n')
        --columnBase;
    const auto failsTheSameWay = [&](qsizetype length) {
        JSValueRef exception = nullptr;
        if (JSCheckScriptSyntax(m_context.get(), JsString(code.left(length)).get(), nullptr, 1, &exception)
            || !exception)
            return false;
        if (stringOf(m_context.get(), exception) != description)
            return false;
        JSObjectRef object = JSValueToObject(m_context.get(), exception, nullptr);
        return object && intProperty(m_context.get(), object, "line") == line;
    };
    if (lineEnd == lineStart || !failsTheSameWay(lineEnd))
        return 0;
    qsizetype low = lineStart + 1; // the answer lies in [low, high]
    qsizetype high = lineEnd;
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (failsTheSameWay(mid))
            high = mid;
        else
            low = mid + 1;
    }
    // "Unexpected token 'X'": the column of the token's start, when the quoted text ends there.
    const QString token = quotedToken(description);
    if (!token.isEmpty() && high - token.size() >= columnBase
        && QStringView(code).mid(high - token.size(), token.size()) == token)
        return int(high - token.size() - columnBase + 1);
    // Otherwise the start of the word the prefix ends with, or its last character.
    qsizetype start = high - 1;
    while (start > columnBase
           && (code[start - 1].isLetterOrNumber() || code[start - 1] == u'_' || code[start - 1] == u'$')
           && (code[start].isLetterOrNumber() || code[start] == u'_' || code[start] == u'$'))
        --start;
    return int(start - columnBase + 1);
}

int JsEngine::syntaxErrorColumn(const QString& code, int line, const QString& description)
{
    // The engine names only the line of a syntax error.
    qsizetype lineStart = 0;
    for (int current = 1; current < line; ++current) {
        while (lineStart < code.size() && code[lineStart] != u'\r' && code[lineStart] != u'\n')
            ++lineStart;
        if (lineStart >= code.size())
            return 0;
        if (code[lineStart] == u'\r' && lineStart + 1 < code.size() && code[lineStart + 1] == u'\n')
            ++lineStart;
        ++lineStart;
    }
    qsizetype lineEnd = lineStart;
    while (lineEnd < code.size() && code[lineEnd] != u'\r' && code[lineEnd] != u'\n')
        ++lineEnd;
    if (lineEnd == lineStart)
        return 0;
    const int column = syntaxErrorColumnBySplitting(code, line, lineStart, lineEnd, description);
    return column > 0 ? column : syntaxErrorColumnBySearch(code, line, lineStart, lineEnd, description);
}

QString JsEngine::sourceUrl(int index) const
{
    return kSourcePrefix + QString::number(m_sourceBase + index);
}

QString JsEngine::sourceOf(const QString& url) const
{
    if (url.startsWith(kSourcePrefix)) {
        const int index = url.mid(kSourcePrefix.size()).toInt() - m_sourceBase;
        return index >= 0 && index < m_sources.size() ? m_sources[index] : QString();
    }
    if (url == kExpressionPrefix + QString::number(m_expressionSerial))
        return m_expression;
    return {};
}

bool JsEngine::evaluate(const QString& code, bool keepSource, JSValueRef* result)
{
    QString url;
    if (keepSource) {
        m_sources.append(code);
        m_definitions.append(QHash<QString, qsizetype>());
        m_definitionsReady.append(false);
        url = sourceUrl(int(m_sources.size()) - 1);
    } else {
        m_expression = code;
        url = kExpressionPrefix + QString::number(++m_expressionSerial);
    }
    CallScope scope(*this);
    JSValueRef exception = nullptr;
    const JsString script(code);
    const JsString scriptUrl(url);
    JSValueRef value = JSEvaluateScript(m_context.get(), script.get(), nullptr, scriptUrl.get(), 1, &exception);
    if (!value) {
        // The time limit, meant for a running script, also ends a parse that takes as long: a
        // text that does not parse says why rather than that it ran too long. The check runs
        // without the limit.
        if (StopReason(m_stopReason.load()) == StopReason::TimedOut) {
            JSValueRef syntaxError = nullptr;
            if (!JSCheckScriptSyntax(m_context.get(), script.get(), scriptUrl.get(), 1, &syntaxError) && syntaxError) {
                m_stopReason = int(StopReason::None);
                exception = syntaxError;
            }
        }
        setErrorFromException(m_context.get(), exception);
        if (m_error.Number() == scriptErrorNumber(ScriptErrorKind::Syntax) && m_error.Column() == 0
            && m_error.Line() > 0)
            m_error = ScriptError(m_error.Description(), m_error.Number(), m_error.Line(),
                                  syntaxErrorColumn(code, m_error.Line(), m_error.Description()), m_error.Text());
        runTimers();
        return false;
    }
    // The timers may run the collector: the result stays protected until they are done.
    JSValueProtect(m_context.get(), value);
    const bool timersDone = runTimers();
    JSValueUnprotect(m_context.get(), value);
    if (!timersDone)
        return false;
    *result = value;
    return true;
}

bool JsEngine::call(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, const QList<Variant>& args,
                    JSValueRef* result)
{
    CallScope scope(*this);
    std::vector<JSValueRef> argv;
    argv.reserve(size_t(args.size()));
    for (const Variant& arg : args)
        argv.push_back(toJs(ctx, arg));
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectCallAsFunction(ctx, function, thisObject, argv.size(), argv.data(), &exception);
    if (!value) {
        setErrorFromException(ctx, exception);
        runTimers();
        return false;
    }
    JSValueProtect(ctx, value);
    const bool timersDone = runTimers();
    JSValueUnprotect(ctx, value);
    if (!timersDone)
        return false;
    *result = value;
    return true;
}

void JsEngine::setErrorFromException(JSContextRef ctx, JSValueRef exception)
{
    const auto reason = StopReason(m_stopReason.load());
    if (reason != StopReason::None) {
        const int timeout = m_timeoutMs.load();
        const QString description
            = reason == StopReason::Stopped
                  ? QStringLiteral("Script stopped: the run was stopped on request")
                  : QStringLiteral("Script stopped: it ran longer than the time limit of %1 ms").arg(timeout);
        m_error = ScriptError(description, scriptErrorNumber(ScriptErrorKind::Stopped), 0, 0, QString());
        return;
    }
    if (!exception) {
        m_error = ScriptError(QStringLiteral("Exception thrown and not caught"),
                              scriptErrorNumber(ScriptErrorKind::Thrown), 0, 0, QString());
        return;
    }
    ScriptErrorKind kind = ScriptErrorKind::Thrown;
    int line = 0;
    int column = 0;
    QString url;
    bool ok = false;
    QString description = stringOf(ctx, exception, &ok);
    if (!ok)
        description = QStringLiteral("Exception thrown and not caught");
    if (JSValueIsObject(ctx, exception)) {
        JSObjectRef object = JSValueToObject(ctx, exception, nullptr);
        if (JSValueRef name = property(ctx, object, "name"); name && JSValueIsString(ctx, name))
            kind = scriptErrorKindOfName(stringOf(ctx, name));
        line = intProperty(ctx, object, "line");
        column = intProperty(ctx, object, "column");
        if (JSValueRef source = property(ctx, object, "sourceURL"); source && JSValueIsString(ctx, source))
            url = stringOf(ctx, source);
        // Thrown inside the browser environment (atob of bad text and the like): the place is
        // the user's code that called it, the innermost frame of the stack in a loaded source.
        if (url == QLatin1String(kEnvironmentUrl)) {
            static const QRegularExpression kFrame(
                QStringLiteral("@(lanzhou-(?:script|expression)-\\d+):(\\d+):(\\d+)$"),
                QRegularExpression::MultilineOption);
            const JSValueRef stack = property(ctx, object, "stack");
            const QRegularExpressionMatch frame = kFrame.match(stack ? stringOf(ctx, stack) : QString());
            if (frame.hasMatch()) {
                url = frame.captured(1);
                line = frame.captured(2).toInt();
                column = frame.captured(3).toInt();
            }
        }
    }
    m_error = ScriptError(description, scriptErrorNumber(kind), line, column, sourceLine(sourceOf(url), line));
    if (kind == ScriptErrorKind::Reference && !browserActive())
        addBrowserHint();
}

void JsEngine::addBrowserHint()
{
    // A name from a web page tells the user where it is to be had.
    static const QRegularExpression kMissing(QStringLiteral("Can't find variable: ([A-Za-z_$][\\w$]*)$"));
    const QRegularExpressionMatch match = kMissing.match(m_error.Description());
    if (!match.hasMatch() || !isBrowserName(match.captured(1)))
        return;
    m_error
        = ScriptError(m_error.Description()
                          + QStringLiteral("（这是浏览器里的名字：勾选“浏览器环境”，命令行用 --browser，即可使用）"),
                      m_error.Number(), m_error.Line(), m_error.Column(), m_error.Text());
}

Variant JsEngine::toVariant(JSContextRef ctx, JSValueRef value)
{
    switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined:
        return Variant();
    case kJSTypeNull:
    case kJSTypeSymbol:
        return Variant::null();
    case kJSTypeBoolean:
        return Variant(JSValueToBoolean(ctx, value));
    case kJSTypeNumber:
        return Variant(JSValueToNumber(ctx, value, nullptr));
    case kJSTypeString:
        return Variant(stringOf(ctx, value));
    case kJSTypeBigInt:
        return Variant::fromBigInteger(stringOf(ctx, value), JSValueToNumber(ctx, value, nullptr));
    case kJSTypeObject: {
        JSObjectRef object = JSValueToObject(ctx, value, nullptr);
        if (JSValueIsObjectOfClass(ctx, value, hostClass())) {
            if (auto* data = static_cast<HostData*>(JSObjectGetPrivate(object)))
                return Variant(ScriptObject(data->host));
        }
        return Variant(ScriptObject(std::make_shared<ObjectData>(shared_from_this(), ctx, object)));
    }
    }
    return Variant();
}

JSValueRef JsEngine::toJs(JSContextRef ctx, const Variant& value)
{
    switch (value.kind()) {
    case VariantKind::Empty:
        return JSValueMakeUndefined(ctx);
    case VariantKind::Other:
        return JSValueMakeNull(ctx);
    case VariantKind::Number:
        return JSValueMakeNumber(ctx, value.rawNumber());
    case VariantKind::Text:
        return JSValueMakeString(ctx, JsString(value.rawText()).get());
    case VariantKind::Boolean:
        return JSValueMakeBoolean(ctx, value.rawBoolean());
    case VariantKind::Date: {
        JSValueRef ms = JSValueMakeNumber(ctx, oleDateToEpochMs(value.rawNumber()));
        JSObjectRef date = JSObjectMakeDate(ctx, 1, &ms, nullptr);
        return date ? JSValueRef(date) : JSValueMakeUndefined(ctx);
    }
    case VariantKind::Object: {
        const ScriptObject object = value.toObject();
        if (std::shared_ptr<HostObject> host = object.hostObject())
            return JSObjectMake(ctx, hostClass(), new HostData {host, weak_from_this()});
        const auto& data = object.data();
        // Objects of another engine cannot cross; they arrive as undefined.
        if (data && data->engine.get() == this)
            return data->object;
        return JSValueMakeUndefined(ctx);
    }
    default:
        return JSValueMakeUndefined(ctx);
    }
}

ProcedureCollection JsEngine::procedures()
{
    struct Entry {
        qsizetype source;
        qsizetype offset;
        Procedure procedure;
    };
    QList<Entry> entries;
    JSObjectRef global = JSContextGetGlobalObject(m_context.get());
    const JsPropertyNames names(JSObjectCopyPropertyNames(m_context.get(), global));
    const size_t count = JSPropertyNameArrayGetCount(names.get());
    for (size_t i = 0; i < count; ++i) {
        JSStringRef nameRef = JSPropertyNameArrayGetNameAtIndex(names.get(), i);
        JSValueRef exception = nullptr;
        JSValueRef value = JSObjectGetProperty(m_context.get(), global, nameRef, &exception);
        if (!value || exception || !JSValueIsObject(m_context.get(), value))
            continue;
        JSObjectRef function = JSValueToObject(m_context.get(), value, nullptr);
        if (!JSObjectIsFunction(m_context.get(), function))
            continue;
        const QString name = toQString(nameRef);
        Entry entry {LLONG_MAX, qsizetype(i), Procedure(name, intProperty(m_context.get(), function, "length"))};
        // The newest loaded source that defines the name decides its place.
        for (qsizetype s = m_sources.size() - 1; s >= 0; --s) {
            if (!m_definitionsReady[s]) {
                m_definitions[s] = functionDefinitionOffsets(m_sources[s]);
                m_definitionsReady[s] = true;
            }
            const auto found = m_definitions[s].constFind(name);
            if (found != m_definitions[s].constEnd()) {
                entry.source = s;
                entry.offset = *found;
                break;
            }
        }
        entries.append(entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.source != b.source ? a.source < b.source : a.offset < b.offset;
    });
    QList<Procedure> items;
    for (const Entry& e : entries)
        items.append(e.procedure);
    return ProcedureCollection(items);
}

} // namespace scriptdetail
