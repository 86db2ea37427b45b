#include "tcp/tcp_server_object.h"

TcpServerObject::TcpServerObject() = default;
TcpServerObject::~TcpServerObject() = default;
