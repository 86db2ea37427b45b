#include "app/globals.h"

#include "app/anchors_p.h"
#include "app/tooltip_helper_p.h"
#include "convert/byte_hex_helper.h"
#include "convert/digest_helper.h"
#include "json/json_document.h"
#include "convert/text_codec.h"
#include "http/http_session.h"
#include "gui/script/code_editor_list.h"
#include "script/script_host.h"
#include "tcp/counter_object.h"
#include "tcp/lock_object.h"
#include "tcp/memory_helper.h"
#include "tcp/tcp_client_object.h"
#include "tcp/tcp_server_object.h"
#include "gui/common/control_wrappers.h"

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
    tcpSendDataWrapper = make<EditWrapper>("EditWrapper(TCP_SendDataEdit)");
    tcpRecDataWrapper = make<EditWrapper>("EditWrapper(TCP_RecDataEdit)");
    tcpTextRadioWrapper = make<RadioWrapper>("RadioWrapper(TCP_TextRadio)");
    tcpHexRadioWrapper = make<RadioWrapper>("RadioWrapper(TCP_HexRadio)");
    tcpBinRadioWrapper = make<RadioWrapper>("RadioWrapper(TCP_BinRadio)");
    anchors = make<Anchors>("Anchors");
    tcpClientAddressWrapper = make<EditWrapper>("EditWrapper(TCP_Client_ConnectAddressEdit)");
    tcpClientPortWrapper = make<EditWrapper>("EditWrapper(TCP_Client_ConnectPortEdit)");
    tcpClient = make<TcpClientObject>("TcpClientObject");
    httpSession = make<HttpSession>("HttpSession");
    tcpClientUserListWrapper = make<ComboWrapper>("ComboWrapper(TCP_Client_UserListCombox)");
    memoryHelper = make<MemoryHelper>("MemoryHelper");
    tooltips = make<TooltipHelper>("TooltipHelper");
    tcpLogWrapper = make<EditWrapper>("EditWrapper(TCP_LogEdit)");
    tcpServerUserListWrapper = make<ComboWrapper>("ComboWrapper(TCP_Server_UserListCombox)");
    tcpServerPortWrapper = make<EditWrapper>("EditWrapper(Tcp_Server_Listen_Port_Edit)");
    tcpServer = make<TcpServerObject>("TcpServerObject");
    lockObject = make<LockObject>("LockObject");
    counterObject = make<CounterObject>("CounterObject");
    jsonDocument = make<JsonDocument>("JsonDocument");
}

Globals::~Globals()
{
    for (auto& destroy : m_destroyers)
        destroy();
}
