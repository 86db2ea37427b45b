#pragma once

// The TCP server over the socket engine.
class TcpServerObject
{
public:
    TcpServerObject();
    ~TcpServerObject();
    TcpServerObject(const TcpServerObject&) = delete;
    TcpServerObject& operator=(const TcpServerObject&) = delete;
};
