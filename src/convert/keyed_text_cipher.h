#pragma once

#include <QString>

// The time-limited text cipher of TextCodec::KeyedTextCipher: MD5-derived keys, an RC4-style
// stream and an expiry stamp. operation "DECODE" decodes; anything else encodes, valid for
// lifetimeSeconds (0: 120 seconds). A wrong key, a changed text or an expired
// stamp decodes to the empty text.
QString keyedTextCipher(const QString& text, const QString& operation, const QString& key, int lifetimeSeconds = 0);
