#pragma once

#include "script/procedure_collection.h"
#include "script/script_error.h"
#include "script/variant.h"

#include <QList>
#include <QString>

#include <memory>

namespace scriptdetail {
class JsEngine;
}

// What a script wrote with console.log and the like (browser environment only).
struct ScriptConsoleMessage {
    QString level; // "log", "info", "warn", "error", "debug" or "trace"
    QString text;
};
struct ScriptConsoleOutput {
    QList<ScriptConsoleMessage> messages; // oldest first
    int dropped = 0; // messages past the limit, which were not kept
};

// Hosts one JavaScript engine with one global scope: code added with AddCode or
// ExecuteStatement stays defined until Reset, and Eval and Run see it.
//
// Operations never throw and never show anything: a failed call returns Empty, 0, false
// or empty text, records a failure in the calling thread's last-call status
// (GetLastErrorText) and, when the script failed, fills GetError. Every call is bounded by
// the time limit (10 s unless SetTimeout sets another) and can be stopped from any thread
// with Stop. A copy refers to the same engine.
//
// Threads: a host is not locked. The engine lets one thread in at a time, but the host's
// own state (language, loaded sources, last error, the call in progress) is unguarded, so a
// host belongs to one thread at a time: the one that made it, or one it is handed to while
// no call runs. Only Stop, which sets an atomic flag, may be called from another thread:
// it ends the call that runs on the owner. The last-call status (GetLastErrorText) is kept
// per thread.
class ScriptHost {
public:
    ScriptHost();
    ~ScriptHost();
    ScriptHost(const ScriptHost& other);
    ScriptHost& operator=(const ScriptHost& other);

    // Makes the engine now rather than at its first use. True when there is one.
    bool Create();

    // "JScript", "Jscript", "JavaScript" and "javascript" select JavaScript, letter case
    // aside; any other name leaves the host without a language, and code calls then fail.
    QString GetLanguage() const;
    void SetLanguage(const QString& language);

    // Execution time limit of each call, in milliseconds; -1 (or any value below 1) for none.
    int GetTimeout() const;
    void SetTimeout(int milliseconds);

    // The browser-like environment (window, navigator, location, document, storage, atob and
    // btoa, timers on a virtual clock, TextEncoder, crypto, console, performance) in each fresh
    // global scope from the next Reset on; off by default. It reaches nothing outside the
    // engine: no network, no files. While it is on, the timers that fall due within the time
    // limit run after each load and call, in due order.
    bool browserEnvironment() const;
    void setBrowserEnvironment(bool on);
    // navigator.userAgent of the environment, from the next Reset on.
    QString userAgent() const;
    void setUserAgent(const QString& userAgent);
    // What scripts wrote to the console since the last take; kept within a bound.
    ScriptConsoleOutput takeConsoleOutput();

    // Stored and reported only: JavaScript here has no user interface and no unsafe subset, so
    // neither changes how code runs.
    bool GetAllowUI() const;
    void SetAllowUI(bool allow);
    bool GetUseSafeSubset() const;
    void SetUseSafeSubset(bool safe);

    // The global object of the script.
    ScriptObject GetCodeObject() const;
    ProcedureCollection GetProcedures() const;

    // Empty when the most recent call on this thread succeeded, its failure otherwise.
    static QString GetLastErrorText();

    // Makes the object visible to scripts under the name; with addMembers its members are
    // also reachable as global names.
    int AddObject(const QString& name, const Variant& object);
    int AddObject(const QString& name, const Variant& object, bool addMembers);

    // A fresh global scope: nothing from earlier code remains.
    int Reset();
    int AddCode(const QString& code);
    Variant Eval(const QString& expression);
    int ExecuteStatement(const QString& statements);
    // Calls the global function (script or built-in) with the arguments, in order.
    Variant Run(const QString& procedure);
    Variant Run(const QString& procedure, const Variant& arg1);
    Variant Run(const QString& procedure, const Variant& arg1, const Variant& arg2);
    Variant Run(const QString& procedure, const Variant& arg1, const Variant& arg2, const Variant& arg3);
    Variant Run(const QString& procedure, const QList<Variant>& args);
    ScriptError GetError() const;

    // Stops the call running now, from any thread; it ends as a failed call whose
    // description says it was stopped. Does nothing when no call runs.
    void Stop();

    static constexpr int kDefaultTimeoutMs = 10000;
    static const QString& defaultUserAgent();

private:
    struct EngineSlot;

    // The engine, made on its first use (by any call, or Create): making one costs tens of
    // milliseconds and memory that a session without scripts never needs. Copies share the
    // slot, so they share the engine whenever it is made.
    const std::shared_ptr<scriptdetail::JsEngine>& engine() const;

    std::shared_ptr<EngineSlot> m_slot;
};
