#include "script/script_host.h"

#include "script/js_engine_p.h"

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

ScriptHost::ScriptHost()
{
    Create();
}

ScriptHost::~ScriptHost() = default;
ScriptHost::ScriptHost(const ScriptHost& other) = default;
ScriptHost& ScriptHost::operator=(const ScriptHost& other) = default;

bool ScriptHost::Create()
{
    if (!m_engine)
        m_engine = JsEngine::create();
    setCallStatus(m_engine ? QString() : kNoEngine);
    return m_engine != nullptr;
}

QString ScriptHost::GetLanguage() const
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return {};
    }
    succeeded();
    return m_engine->language();
}

void ScriptHost::SetLanguage(const QString& language)
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return;
    }
    m_engine->setLanguage(language);
    if (m_engine->hasLanguage())
        succeeded();
    else
        setCallStatus(QStringLiteral("Unknown script language: ") + language);
}

int ScriptHost::GetTimeout() const
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return 0;
    }
    succeeded();
    return m_engine->timeoutMs();
}

void ScriptHost::SetTimeout(int milliseconds)
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return;
    }
    m_engine->setTimeoutMs(milliseconds);
    succeeded();
}

bool ScriptHost::GetAllowUI() const
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return false;
    }
    succeeded();
    return m_engine->allowUI;
}

void ScriptHost::SetAllowUI(bool allow)
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return;
    }
    m_engine->allowUI = allow;
    succeeded();
}

bool ScriptHost::GetUseSafeSubset() const
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return false;
    }
    succeeded();
    return m_engine->useSafeSubset;
}

void ScriptHost::SetUseSafeSubset(bool safe)
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return;
    }
    m_engine->useSafeSubset = safe;
    succeeded();
}

ScriptObject ScriptHost::GetCodeObject() const
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return {};
    }
    succeeded();
    JSGlobalContextRef ctx = m_engine->context();
    return ScriptObject(std::make_shared<scriptdetail::ObjectData>(m_engine, ctx, JSContextGetGlobalObject(ctx)));
}

ProcedureCollection ScriptHost::GetProcedures() const
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return {};
    }
    succeeded();
    return m_engine->procedures();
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
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return 0;
    }
    m_engine->clearError();
    if (!m_engine->hasLanguage() || object.kind() != VariantKind::Object || name.isEmpty()) {
        setCallStatus(QStringLiteral("AddObject needs a language, a name and an object"));
        return 0;
    }
    JSGlobalContextRef ctx = m_engine->context();
    JsEngine::CallScope scope(*m_engine);
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSValueRef value = m_engine->toJs(ctx, object);
    if (JSValueIsUndefined(ctx, value)) {
        setCallStatus(QStringLiteral("The object belongs to another script engine"));
        return 0;
    }
    JSValueRef exception = nullptr;
    JSObjectSetProperty(ctx, global, scriptdetail::JsString(name).get(), value, kJSPropertyAttributeDontEnum, &exception);
    if (!exception && addMembers) {
        // Each member becomes a global name that reads through to the object.
        static const char* kBody =
            "for (var k in o) (function (k) {"
            "  Object.defineProperty(g, k, { configurable: true, get: function () {"
            "    var v = o[k]; return typeof v === 'function' ? function () { return Function.prototype.apply.call(v, o, arguments); } : v; } });"
            "})(k);";
        const scriptdetail::JsString g("g");
        const scriptdetail::JsString o("o");
        const JSStringRef params[] = {g.get(), o.get()};
        JSObjectRef helper =
            JSObjectMakeFunction(ctx, nullptr, 2, params, scriptdetail::JsString(kBody).get(), nullptr, 1, &exception);
        if (helper && !exception) {
            JSValueRef args[] = {global, value};
            JSObjectCallAsFunction(ctx, helper, nullptr, 2, args, &exception);
        }
    }
    if (exception) {
        m_engine->setErrorFromException(ctx, exception);
        failedWith(m_engine->error());
        return 0;
    }
    succeeded();
    return 1;
}

int ScriptHost::Reset()
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return 0;
    }
    m_engine->clearError();
    if (!m_engine->reset()) {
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
    return runCode(m_engine.get(), code, true, &result) ? 1 : 0;
}

Variant ScriptHost::Eval(const QString& expression)
{
    JSValueRef result = nullptr;
    if (!runCode(m_engine.get(), expression, false, &result))
        return Variant();
    return m_engine->toVariant(m_engine->context(), result);
}

int ScriptHost::ExecuteStatement(const QString& statements)
{
    JSValueRef result = nullptr;
    return runCode(m_engine.get(), statements, true, &result) ? 1 : 0;
}

Variant ScriptHost::Run(const QString& procedure)
{
    return Run(procedure, QList<Variant>());
}

Variant ScriptHost::Run(const QString& procedure, const Variant& arg1)
{
    return Run(procedure, QList<Variant>{arg1});
}

Variant ScriptHost::Run(const QString& procedure, const Variant& arg1, const Variant& arg2)
{
    return Run(procedure, QList<Variant>{arg1, arg2});
}

Variant ScriptHost::Run(const QString& procedure, const Variant& arg1, const Variant& arg2, const Variant& arg3)
{
    return Run(procedure, QList<Variant>{arg1, arg2, arg3});
}

Variant ScriptHost::Run(const QString& procedure, const QList<Variant>& args)
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return Variant();
    }
    m_engine->clearError();
    if (!m_engine->hasLanguage()) {
        m_engine->setError(ScriptError(QStringLiteral("No script language is selected"),
                                       scriptErrorNumber(ScriptErrorKind::NoLanguage), 0, 0, QString()));
        failedWith(m_engine->error());
        return Variant();
    }
    JSGlobalContextRef ctx = m_engine->context();
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSValueRef exception = nullptr;
    JSValueRef value = nullptr;
    {
        JsEngine::CallScope scope(*m_engine);
        value = JSObjectGetProperty(ctx, global, scriptdetail::JsString(procedure).get(), &exception);
    }
    if (exception) {
        m_engine->setErrorFromException(ctx, exception);
        failedWith(m_engine->error());
        return Variant();
    }
    if (!value || !JSValueIsObject(ctx, value) || !JSObjectIsFunction(ctx, JSValueToObject(ctx, value, nullptr))) {
        const bool missing = !value || JSValueIsUndefined(ctx, value);
        m_engine->setError(ScriptError(missing ? QStringLiteral("ReferenceError: Can't find variable: %1").arg(procedure)
                                               : QStringLiteral("TypeError: %1 is not a function").arg(procedure),
                                       scriptErrorNumber(missing ? ScriptErrorKind::Reference : ScriptErrorKind::Type), 0, 0,
                                       QString()));
        failedWith(m_engine->error());
        return Variant();
    }
    JSValueRef result = nullptr;
    if (!m_engine->call(ctx, JSValueToObject(ctx, value, nullptr), nullptr, args, &result)) {
        failedWith(m_engine->error());
        return Variant();
    }
    succeeded();
    return m_engine->toVariant(ctx, result);
}

ScriptError ScriptHost::GetError() const
{
    if (!m_engine) {
        setCallStatus(kNoEngine);
        return {};
    }
    succeeded();
    return m_engine->error();
}

void ScriptHost::Stop()
{
    if (m_engine)
        m_engine->stop();
}
