#include "tcp/tcp_client_object.h"

TcpClientObject::TcpClientObject() = default;
TcpClientObject::~TcpClientObject() = default;
