#pragma once

#include "tcp/data_form.h"
#include "tcp/tcp_event_handler.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The TCP page's own texts, shared with lanzhou-cli tcp so both write the same lines.
namespace tcptext {

// The local time for a log line. Workers of several sockets stamp lines at once, and the C
// library's time zone state that the conversion reads is guarded by a lock that thread checkers
// cannot see: the readings are taken one at a time.
QDateTime now();

// A log line without its line break: "2024-05-06 07:08:09 -> message"; with milliseconds,
// "2024-05-06 07:08:09.123 -> message".
QString logLine(const QString& message, const QDateTime& time = QDateTime::currentDateTime(),
                bool milliseconds = false);
// A line's message about one peer, named by its address: "message [127.0.0.1:8080]"; the
// message alone when the address is not known.
QString aboutPeer(const QString& message, const QString& address);

// The client's line for an event: "{tag} -> Tag:{handle} -> {name}".
QString clientEvent(TcpEvent event, quintptr handle, qintptr tag);
// The server's line for an event: its name alone.
QString serverEvent(TcpEvent event);

inline const QString kServerStarted = QStringLiteral("启动服务端成功!");
inline const QString kServerStopped = QStringLiteral("服务端关闭成功!");

// "启动" could not listen; why, in the user's terms.
QString serverStartFailed(const QString& portText, const QString& reason);
// A connect refused before it started (no event follows), in the client's line form.
QString connectRefused(qintptr tag, const QString& reason);
// A send that was not made because the text is not valid in the chosen form.
QString invalidSendData(DataForm form);
// A send the engine refused: the connection is no longer open.
QString sendRefused();
// A send refused because the connection's earlier sends still wait for the peer to take
// them, as many bytes as one connection may have waiting.
QString sendLimitReached();
// Characters that the charset (by default the system code page) cannot hold were sent as "?".
QString sentWithQuestionMarks(const QString& charset = QStringLiteral("GBK"));

// Writes the log's text to the file as UTF-8, whole or not at all (an existing file stays as
// it was when the write fails). False with the reason, in the user's terms, on failure.
bool saveLog(const QString& path, const QString& text, QString* reason);

// A port typed by the user: 1..65535, or 0 for anything else.
int parsePort(const QString& text);
// Why listening on the port fails, asked of the system by trying to listen there.
QString listenFailureReason(int port);
// "address:port" of the peer of a connected socket; empty when there is none.
QString peerText(int socket);

} // namespace tcptext
