#include "script/script_host.h"

#include "script/js_engine_p.h"

#include <atomic>
#include <mutex>

using scriptdetail::JsEngine;
using scriptdetail::setCallStatus;

namespace {

const QString kNoEngine = QStringLiteral("The script engine could not be created");

void succeeded()
{
    setCallStatus(QString());
}

void failedWith(const ScriptError& error)
{
    setCallStatus(scriptdetail::failureText(error));
}

} // namespace

struct ScriptHost::EngineSlot {
    std::once_flag made;
    std::shared_ptr<JsEngine> engine;
    // For Stop, which may come from another thread than the one making the engine.
    std::atomic<JsEngine*> ready {nullptr};
};

ScriptHost::ScriptHost()
    : m_slot(std::make_shared<EngineSlot>())
{
}

ScriptHost::~ScriptHost() = default;
ScriptHost::ScriptHost(const ScriptHost& other) = default;
ScriptHost& ScriptHost::operator=(const ScriptHost& other) = default;

const std::shared_ptr<JsEngine>& ScriptHost::engine() const
{
    EngineSlot& slot = *m_slot;
    std::call_once(slot.made, [&slot] {
        slot.engine = JsEngine::create();
        slot.ready.store(slot.engine.get(), std::memory_order_release);
    });
    return slot.engine;
}

bool ScriptHost::Create()
{
    const bool made = engine() != nullptr;
    setCallStatus(made ? QString() : kNoEngine);
    return made;
}

QString ScriptHost::GetLanguage() const
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return {};
    }
    succeeded();
    return engine()->language();
}

void ScriptHost::SetLanguage(const QString& language)
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return;
    }
    engine()->setLanguage(language);
    if (engine()->hasLanguage())
        succeeded();
    else
        setCallStatus(QStringLiteral("Unknown script language: ") + language);
}

int ScriptHost::GetTimeout() const
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return 0;
    }
    succeeded();
    return engine()->timeoutMs();
}

void ScriptHost::SetTimeout(int milliseconds)
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return;
    }
    engine()->setTimeoutMs(milliseconds);
    succeeded();
}

const QString& ScriptHost::defaultUserAgent()
{
    // A common desktop browser: what the scripts users bring were written for.
    static const QString kUserAgent = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                                     "(KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36");
    return kUserAgent;
}

bool ScriptHost::browserEnvironment() const
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return false;
    }
    succeeded();
    return engine()->browser();
}

void ScriptHost::setBrowserEnvironment(bool on)
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return;
    }
    engine()->setBrowser(on);
    succeeded();
}

QString ScriptHost::userAgent() const
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return {};
    }
    succeeded();
    return engine()->userAgent();
}

void ScriptHost::setUserAgent(const QString& userAgent)
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return;
    }
    engine()->setUserAgent(userAgent);
    succeeded();
}

ScriptConsoleOutput ScriptHost::takeConsoleOutput()
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return {};
    }
    succeeded();
    return engine()->takeConsoleOutput();
}

bool ScriptHost::GetAllowUI() const
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return false;
    }
    succeeded();
    return engine()->allowUI;
}

void ScriptHost::SetAllowUI(bool allow)
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return;
    }
    engine()->allowUI = allow;
    succeeded();
}

bool ScriptHost::GetUseSafeSubset() const
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return false;
    }
    succeeded();
    return engine()->useSafeSubset;
}

void ScriptHost::SetUseSafeSubset(bool safe)
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return;
    }
    engine()->useSafeSubset = safe;
    succeeded();
}

ScriptObject ScriptHost::GetCodeObject() const
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return {};
    }
    succeeded();
    JSGlobalContextRef ctx = engine()->context();
    return ScriptObject(std::make_shared<scriptdetail::ObjectData>(engine(), ctx, JSContextGetGlobalObject(ctx)));
}

ProcedureCollection ScriptHost::GetProcedures() const
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return {};
    }
    succeeded();
    return engine()->procedures();
}

QString ScriptHost::GetLastErrorText()
{
    return scriptdetail::callStatus();
}

int ScriptHost::AddObject(const QString& name, const Variant& object)
{
    return AddObject(name, object, false);
}

int ScriptHost::AddObject(const QString& name, const Variant& object, bool addMembers)
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return 0;
    }
    engine()->clearError();
    if (!engine()->hasLanguage() || object.kind() != VariantKind::Object || name.isEmpty()) {
        setCallStatus(QStringLiteral("AddObject needs a language, a name and an object"));
        return 0;
    }
    JSGlobalContextRef ctx = engine()->context();
    JsEngine::CallScope scope(*engine());
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSValueRef value = engine()->toJs(ctx, object);
    if (JSValueIsUndefined(ctx, value)) {
        setCallStatus(QStringLiteral("The object belongs to another script engine"));
        return 0;
    }
    JSValueRef exception = nullptr;
    JSObjectSetProperty(ctx, global, scriptdetail::JsString(name).get(), value, kJSPropertyAttributeDontEnum,
                        &exception);
    if (!exception && addMembers) {
        // Each member becomes a global name that reads through to the object.
        static const char* kBody
            = "for (var k in o) (function (k) {"
              "  Object.defineProperty(g, k, { configurable: true, get: function () {"
              "    var v = o[k]; return typeof v === 'function' ? function () { return Function.prototype.apply.call(v, o, arguments); } : v; } });"
              "})(k);";
        const scriptdetail::JsString g("g");
        const scriptdetail::JsString o("o");
        const JSStringRef params[] = {g.get(), o.get()};
        JSObjectRef helper = JSObjectMakeFunction(ctx, nullptr, 2, params, scriptdetail::JsString(kBody).get(), nullptr,
                                                  1, &exception);
        if (helper && !exception) {
            JSValueRef args[] = {global, value};
            JSObjectCallAsFunction(ctx, helper, nullptr, 2, args, &exception);
        }
    }
    if (exception) {
        engine()->setErrorFromException(ctx, exception);
        failedWith(engine()->error());
        return 0;
    }
    succeeded();
    return 1;
}

int ScriptHost::Reset()
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return 0;
    }
    engine()->clearError();
    if (!engine()->reset()) {
        setCallStatus(QStringLiteral("The script engine could not make a fresh scope"));
        return 0;
    }
    succeeded();
    return 1;
}

namespace {

// The common path of AddCode, ExecuteStatement and Eval.
bool runCode(JsEngine* engine, const QString& code, bool keepSource, JSValueRef* result)
{
    if (!engine) {
        setCallStatus(kNoEngine);
        return false;
    }
    engine->clearError();
    if (!engine->hasLanguage()) {
        engine->setError(ScriptError(QStringLiteral("No script language is selected"),
                                     scriptErrorNumber(ScriptErrorKind::NoLanguage), 0, 0, QString()));
        failedWith(engine->error());
        return false;
    }
    if (!engine->evaluate(code, keepSource, result)) {
        failedWith(engine->error());
        return false;
    }
    succeeded();
    return true;
}

} // namespace

int ScriptHost::AddCode(const QString& code)
{
    JSValueRef result = nullptr;
    return runCode(engine().get(), code, true, &result) ? 1 : 0;
}

Variant ScriptHost::Eval(const QString& expression)
{
    JSValueRef result = nullptr;
    if (!runCode(engine().get(), expression, false, &result))
        return Variant();
    return engine()->toVariant(engine()->context(), result);
}

int ScriptHost::ExecuteStatement(const QString& statements)
{
    JSValueRef result = nullptr;
    return runCode(engine().get(), statements, true, &result) ? 1 : 0;
}

Variant ScriptHost::Run(const QString& procedure)
{
    return Run(procedure, QList<Variant>());
}

Variant ScriptHost::Run(const QString& procedure, const Variant& arg1)
{
    return Run(procedure, QList<Variant> {arg1});
}

Variant ScriptHost::Run(const QString& procedure, const Variant& arg1, const Variant& arg2)
{
    return Run(procedure, QList<Variant> {arg1, arg2});
}

Variant ScriptHost::Run(const QString& procedure, const Variant& arg1, const Variant& arg2, const Variant& arg3)
{
    return Run(procedure, QList<Variant> {arg1, arg2, arg3});
}

Variant ScriptHost::Run(const QString& procedure, const QList<Variant>& args)
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return Variant();
    }
    engine()->clearError();
    if (!engine()->hasLanguage()) {
        engine()->setError(ScriptError(QStringLiteral("No script language is selected"),
                                       scriptErrorNumber(ScriptErrorKind::NoLanguage), 0, 0, QString()));
        failedWith(engine()->error());
        return Variant();
    }
    JSGlobalContextRef ctx = engine()->context();
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSValueRef exception = nullptr;
    JSValueRef value = nullptr;
    {
        JsEngine::CallScope scope(*engine());
        value = JSObjectGetProperty(ctx, global, scriptdetail::JsString(procedure).get(), &exception);
    }
    if (exception) {
        engine()->setErrorFromException(ctx, exception);
        failedWith(engine()->error());
        return Variant();
    }
    if (!value || !JSValueIsObject(ctx, value) || !JSObjectIsFunction(ctx, JSValueToObject(ctx, value, nullptr))) {
        const bool missing = !value || JSValueIsUndefined(ctx, value);
        engine()->setError(ScriptError(
            missing ? QStringLiteral("ReferenceError: Can't find variable: %1").arg(procedure)
                    : QStringLiteral("TypeError: %1 is not a function").arg(procedure),
            scriptErrorNumber(missing ? ScriptErrorKind::Reference : ScriptErrorKind::Type), 0, 0, QString()));
        failedWith(engine()->error());
        return Variant();
    }
    JSValueRef result = nullptr;
    if (!engine()->call(ctx, JSValueToObject(ctx, value, nullptr), nullptr, args, &result)) {
        failedWith(engine()->error());
        return Variant();
    }
    succeeded();
    return engine()->toVariant(ctx, result);
}

ScriptError ScriptHost::GetError() const
{
    if (!engine()) {
        setCallStatus(kNoEngine);
        return {};
    }
    succeeded();
    return engine()->error();
}

void ScriptHost::Stop()
{
    // No engine yet: nothing runs.
    if (JsEngine* engine = m_slot->ready.load(std::memory_order_acquire))
        engine->stop();
}
