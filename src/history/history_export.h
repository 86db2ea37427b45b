#pragma once

#include "history/history_store.h"

#include <QByteArray>
#include <QString>

// What a stored send is shown and handed on as: the text `history show` prints, a bash cURL
// command that sends the same request, and a HAR 1.2 document of the send.

// The request and the answer as stored, for a reader.
QString historyShowText(const HistoryEntry& entry, const TextCodec& codec);
// A bash command line running curl with the entry's request: the same method, address,
// header lines and body bytes (in the charset the send would use), following redirects and
// checking certificates as the entry's switches say.
QString historyCurlCommand(const HistoryEntry& entry);
// A HAR 1.2 document (UTF-8 JSON) of the one send: its request and its stored answer.
QByteArray historyHar(const HistoryEntry& entry);
