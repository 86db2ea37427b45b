#pragma once

#include <QByteArray>

// MD2 (RFC 1319). Debian's OpenSSL no longer carries it, so it lives here.
QByteArray md2Digest(const QByteArray& data);
