#include "app/globals.h"

#include "app/anchors_p.h"
#include "convert/byte_hex_helper.h"
#include "convert/digest_helper.h"
#include "convert/text_codec.h"
#include "gui/script/code_editor_list.h"
#include "http/http_session.h"
#include "script/script_host.h"
#include "tcp/tcp_session.h"
#include "json/json_document.h"

template <class T> T* Globals::make(const char* name)
{
    T* object = new T();
    if (m_trace)
        m_trace(QLatin1Char('+') + QLatin1String(name));
    m_destroyers.push_back([this, object, name] {
        delete object;
        if (m_trace)
            m_trace(QLatin1Char('-') + QLatin1String(name));
    });
    return object;
}

Globals::Globals(std::function<void(const QString&)> trace)
    : m_trace(std::move(trace))
{
    textCodec = make<TextCodec>("TextCodec");
    digestHelper = make<DigestHelper>("DigestHelper");
    byteHexHelper = make<ByteHexHelper>("ByteHexHelper");
    codeEditorList = make<CodeEditorList>("CodeEditorList");
    scriptHost = make<ScriptHost>("ScriptHost");
    anchors = make<Anchors>("Anchors");
    tcpSession = make<TcpSession>("TcpSession");
    httpSession = make<HttpSession>("HttpSession");
    jsonDocument = make<JsonDocument>("JsonDocument");
}

Globals::~Globals()
{
    for (auto& destroy : m_destroyers)
        destroy();
}
