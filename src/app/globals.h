#pragma once

#include <QString>

#include <functional>
#include <vector>

class TextCodec;
class DigestHelper;
class ByteHexHelper;
class CodeEditorList;
class ScriptHost;
class EditWrapper;
class RadioWrapper;
class ComboWrapper;
class Anchors;
class TcpClientObject;
class HttpSession;
class MemoryHelper;
class TooltipHelper;
class TcpServerObject;
class LockObject;
class CounterObject;
class JsonDocument;

// The long-lived objects that every page uses. They are built before the main window
// exists, in the order of the members below, and destroyed in that same order (not the
// reverse): later objects never reach back into earlier ones while being destroyed.
class Globals
{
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
    // The TCP page binds each wrapper to the control named beside it.
    EditWrapper* tcpSendDataWrapper;        // TCP_SendDataEdit
    EditWrapper* tcpRecDataWrapper;         // TCP_RecDataEdit
    RadioWrapper* tcpTextRadioWrapper;      // TCP_TextRadio
    RadioWrapper* tcpHexRadioWrapper;       // TCP_HexRadio
    RadioWrapper* tcpBinRadioWrapper;       // TCP_BinRadio
    Anchors* anchors;
    EditWrapper* tcpClientAddressWrapper;   // TCP_Client_ConnectAddressEdit
    EditWrapper* tcpClientPortWrapper;      // TCP_Client_ConnectPortEdit
    TcpClientObject* tcpClient;
    HttpSession* httpSession;
    ComboWrapper* tcpClientUserListWrapper; // TCP_Client_UserListCombox
    MemoryHelper* memoryHelper;
    TooltipHelper* tooltips;
    EditWrapper* tcpLogWrapper;             // TCP_LogEdit
    ComboWrapper* tcpServerUserListWrapper; // TCP_Server_UserListCombox
    EditWrapper* tcpServerPortWrapper;      // Tcp_Server_Listen_Port_Edit
    TcpServerObject* tcpServer;
    LockObject* lockObject;
    CounterObject* counterObject;
    JsonDocument* jsonDocument;

private:
    template <class T> T* make(const char* name);

    std::function<void(const QString&)> m_trace;
    std::vector<std::function<void()>> m_destroyers;
};
