#pragma once

// The TCP client pool over the socket engine.
class TcpClientObject
{
public:
    TcpClientObject();
    ~TcpClientObject();
    TcpClientObject(const TcpClientObject&) = delete;
    TcpClientObject& operator=(const TcpClientObject&) = delete;
};
