#include "script/script_host.h"

ScriptHost::ScriptHost() = default;
ScriptHost::~ScriptHost() = default;
