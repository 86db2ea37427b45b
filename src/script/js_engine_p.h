#pragma once

// Internal to the script folder: the JavaScriptCore side of ScriptHost and ScriptObject.
// Nothing outside src/script includes this header (the engine is linked privately).

#include "script/procedure_collection.h"
#include "script/script_error.h"
#include "script/script_host.h"
#include "script/variant.h"

#include <JavaScriptCore/JavaScript.h>

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

namespace scriptdetail {

// One engine: a context group (the VM, with its time limit) and the current global context.
class JsEngine : public std::enable_shared_from_this<JsEngine> {
public:
    // Null when the engine cannot be made.
    static std::shared_ptr<JsEngine> create();
    ~JsEngine();
    JsEngine(const JsEngine&) = delete;
    JsEngine& operator=(const JsEngine&) = delete;

    JSGlobalContextRef context() const { return m_context.get(); }
    JSContextGroupRef group() const { return m_group.get(); }

    bool hasLanguage() const { return m_hasLanguage; }
    const QString& language() const { return m_language; }
    void setLanguage(const QString& language);
    int timeoutMs() const { return m_timeoutMs.load(); }
    void setTimeoutMs(int milliseconds);
    bool allowUI = true;
    bool useSafeSubset = false;

    // The browser-like environment of the next fresh global scope, and whether the current
    // one has it.
    bool browser() const { return m_browser; }
    void setBrowser(bool on) { m_browser = on; }
    const QString& userAgent() const { return m_userAgent; }
    void setUserAgent(const QString& userAgent) { m_userAgent = userAgent; }
    bool browserActive() const { return m_timerRunner != nullptr; }
    ScriptConsoleOutput takeConsoleOutput();
    // From the environment's hooks.
    void appendConsole(const QString& level, const QString& text);
    double environmentMs() const;

    // A fresh global context; the loaded sources are forgotten.
    bool reset();

    // Runs code in the global scope. keepSource: the code is loaded script (its lines stay
    // known for later errors); otherwise only the latest such text is kept. False on a
    // script failure, with error() filled.
    bool evaluate(const QString& code, bool keepSource, JSValueRef* result);
    // Calls a function; False on failure, with error() filled.
    bool call(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, const QList<Variant>& args,
              JSValueRef* result);

    Variant toVariant(JSContextRef ctx, JSValueRef value);
    JSValueRef toJs(JSContextRef ctx, const Variant& value);

    ProcedureCollection procedures();

    const ScriptError& error() const { return m_error; }
    void clearError() { m_error = ScriptError(); }
    void setError(const ScriptError& error) { m_error = error; }
    // Fills error() from an exception the engine raised.
    void setErrorFromException(JSContextRef ctx, JSValueRef exception);

    void stop();

    // Brackets every entry into the engine: starts the time limit's clock and the stop flag
    // for the outermost call.
    class CallScope {
    public:
        explicit CallScope(JsEngine& engine);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        JsEngine& m_engine;
    };

private:
    JsEngine() = default;
    enum class StopReason { None, Stopped, TimedOut };

    static bool shouldTerminate(JSContextRef ctx, void* data);
    void armTimeLimit();
    QString sourceUrl(int index) const;
    int syntaxErrorColumn(const QString& code, int line, const QString& description);
    int syntaxErrorColumnBySplitting(const QString& code, int line, qsizetype lineStart, qsizetype lineEnd,
                                     const QString& description);
    int syntaxErrorColumnBySearch(const QString& code, int line, qsizetype lineStart, qsizetype lineEnd,
                                  const QString& description);
    QString sourceOf(const QString& url) const;
    bool installBrowserEnvironment();
    void releaseTimerRunner();
    // After the outermost call: runs the timers due within the time limit. False when they
    // ran past it or were stopped, with error() filled.
    bool runTimers();
    void addBrowserHint();

    // The group outlives the global context made in it.
    struct GroupRelease {
        void operator()(JSContextGroupRef group) const { JSContextGroupRelease(group); }
    };
    struct ContextRelease {
        void operator()(JSGlobalContextRef context) const { JSGlobalContextRelease(context); }
    };
    std::unique_ptr<const OpaqueJSContextGroup, GroupRelease> m_group;
    std::unique_ptr<OpaqueJSContext, ContextRelease> m_context;
    QString m_language = QStringLiteral("JScript");
    bool m_hasLanguage = true;
    ScriptError m_error;

    QList<QString> m_sources; // loaded code, oldest first
    QList<QHash<QString, qsizetype>> m_definitions; // function offsets per loaded source, on demand
    QList<bool> m_definitionsReady;
    int m_sourceBase = 0; // index of m_sources[0] in the source names
    QString m_expression; // the latest evaluated expression
    int m_expressionSerial = 0;

    bool m_browser = false;
    QString m_userAgent;
    JSObjectRef m_timerRunner = nullptr; // protected while the current context has the environment
    std::chrono::steady_clock::time_point m_environmentStart;
    ScriptConsoleOutput m_console;
    qsizetype m_consoleChars = 0;

    std::atomic<int> m_timeoutMs {10000};
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_stopRequested {false};
    std::atomic<qint64> m_startMs {0};
    std::atomic<int> m_stopReason {0};
    int m_depth = 0;
};

// A script object kept alive for a ScriptObject (protected in its engine), or a host object.
struct ObjectData {
    std::shared_ptr<HostObject> host;
    std::shared_ptr<JsEngine> engine;
    JSGlobalContextRef context = nullptr;
    JSObjectRef object = nullptr;

    ObjectData() = default;
    ObjectData(const std::shared_ptr<JsEngine>& engine, JSContextRef ctx, JSObjectRef object);
    ~ObjectData();
    ObjectData(const ObjectData&) = delete;
    ObjectData& operator=(const ObjectData&) = delete;
};

// The calling thread's last-call status: empty after a success.
void setCallStatus(const QString& failure);
const QString& callStatus();
// The failure text recorded for a script error.
QString failureText(const ScriptError& error);

// The value an object stands for when coerced (its default value, as valueOf/toString give
// it; with forDate, a script Date stands for its date). False when there is none or
// producing it fails.
bool objectDefaultValue(const ObjectData& data, Variant* primitive, bool forDate = false);

QString toQString(JSStringRef string);
// Owns a JSStringRef: one made from a QString or a C string, or one the engine handed over
// (JSValueToStringCopy and the like), which may be null.
class JsString {
public:
    explicit JsString(const QString& text);
    explicit JsString(const char* latin1);
    static JsString adopt(JSStringRef string) { return JsString(string); }
    ~JsString();
    JsString(const JsString&) = delete;
    JsString& operator=(const JsString&) = delete;
    JSStringRef get() const { return m_string; }

private:
    explicit JsString(JSStringRef string)
        : m_string(string)
    {
    }
    JSStringRef m_string;
};

// Owns the array of names JSObjectCopyPropertyNames hands over.
struct PropertyNamesRelease {
    void operator()(JSPropertyNameArrayRef names) const { JSPropertyNameArrayRelease(names); }
};
using JsPropertyNames = std::unique_ptr<OpaqueJSPropertyNameArray, PropertyNamesRelease>;

} // namespace scriptdetail
