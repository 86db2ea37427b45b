#pragma once

#include <QString>

#include <functional>
#include <vector>

class TextCodec;
class DigestHelper;
class ByteHexHelper;
class CodeEditorList;
class ScriptHost;
class Anchors;
class HttpSession;
class TcpSession;
class JsonDocument;

// The long-lived objects that every page uses. They are built before the main window
// exists, in the order of the members below, and destroyed in that same order (not the
// reverse): later objects never reach back into earlier ones while being destroyed.
class Globals {
public:
    // trace, when given, receives "+Name" as each object is built and "-Name" as it is destroyed.
    explicit Globals(std::function<void(const QString&)> trace = {});
    ~Globals();
    Globals(const Globals&) = delete;
    Globals& operator=(const Globals&) = delete;

    TextCodec* textCodec;
    DigestHelper* digestHelper;
    ByteHexHelper* byteHexHelper;
    CodeEditorList* codeEditorList;
    ScriptHost* scriptHost;
    Anchors* anchors;
    TcpSession* tcpSession;
    HttpSession* httpSession;
    JsonDocument* jsonDocument;

private:
    template <class T> T* make(const char* name);

    std::function<void(const QString&)> m_trace;
    std::vector<std::function<void()>> m_destroyers;
};
