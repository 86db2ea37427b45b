#include "tcp/engine_entries_p.h"

#include <mutex>

namespace {

EngineEntries g_entries;
std::once_flag g_bindOnce;

template <class Fn> void take(Fn* entry, int ordinal)
{
    *entry = reinterpret_cast<Fn>(SocketEngine_Export(ordinal));
}

} // namespace

void BindSocketEngine()
{
    std::call_once(g_bindOnce, [] {
        EngineEntries& e = g_entries;
        take(&e.serverCreate, 9);
        take(&e.serverDestroy, 10);
        take(&e.serverGetClientInfo, 11);
        take(&e.clientCreate, 3);
        take(&e.clientDestroy, 4);
        take(&e.clientConnect, 2);
        take(&e.closeSocket, 5);
        take(&e.read, 8);
        take(&e.write, 12);
        take(&e.getSocket, 7);
        take(&e.getCriticalSection, 6);
        take(&e.bindData, 1);
        take(&e.udpCreate, 13);
        take(&e.udpDestroy, 14);
        take(&e.udpRead, 15);
        take(&e.udpWrite, 16);
        e.loaded = true;
    });
}

const EngineEntries& engineEntries()
{
    return g_entries;
}
