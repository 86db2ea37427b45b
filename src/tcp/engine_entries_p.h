#pragma once

#include "tcp/socket_engine.h"

// The socket engine's sixteen functions as the TCP objects call them, taken once from the
// engine's export table by ordinal. The engine is linked into the program.
struct EngineEntries {
    decltype(&TCP_Server_Create) serverCreate = nullptr;
    decltype(&TCP_Server_Destroy) serverDestroy = nullptr;
    decltype(&TCP_Server_GetClientInfo) serverGetClientInfo = nullptr;
    decltype(&TCP_Client_Create) clientCreate = nullptr;
    decltype(&TCP_Client_Destroy) clientDestroy = nullptr;
    decltype(&TCP_Client_Connect) clientConnect = nullptr;
    decltype(&TCP_CloseSocket) closeSocket = nullptr;
    decltype(&TCP_Read) read = nullptr;
    decltype(&TCP_Write) write = nullptr;
    decltype(&TCP_GetSocket) getSocket = nullptr;
    decltype(&TCP_GetCriticalSection) getCriticalSection = nullptr;
    decltype(&TCP_BindData) bindData = nullptr;
    decltype(&UDP_Create) udpCreate = nullptr;
    decltype(&UDP_Destroy) udpDestroy = nullptr;
    decltype(&UDP_Read) udpRead = nullptr;
    decltype(&UDP_Write) udpWrite = nullptr;
    bool loaded = false;
};

// Fills the table the first time it is called; later calls (from any thread) do nothing.
void BindSocketEngine();

// The table; every entry is null until BindSocketEngine has run, and stays null if the
// engine does not export the function.
const EngineEntries& engineEntries();
