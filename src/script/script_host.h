#pragma once

// Hosts the JavaScript engine: load code, evaluate, run procedures.
class ScriptHost
{
public:
    ScriptHost();
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;
};
