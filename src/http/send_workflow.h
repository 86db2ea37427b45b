#pragma once

#include "http/body_text.h"
#include "http/http_session.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class CancelFlag;
class TextCodec;

// The send workflow of the request composer without its widgets: what the page reads
// from its controls goes in, everything the page shows comes out. The page and
// `lanzhou-cli http` both run it.

// What a send makes of the answer body besides its bytes.
enum class BodyForm {
    WholeText, // SendOutcome::bodyText
    Rows, // SendOutcome::bodyRows, indexed: a large body is shown a part at a time
    BytesOnly, // neither: the caller needs no text of the body
};

// The most of an answer's body a send keeps unless told otherwise.
constexpr qint64 kDefaultMaxBodyBytes = qint64(1) << 30;

struct SendInputs {
    QString url; // as typed
    QString headersText; // request header lines separated by CR LF
    QString body; // as typed; trimmed before use
    bool forbidRedirects = true; // "禁止重定向"
    bool ignoreErrors = true; // "忽略错误"
    bool multiStep = false; // "多步提交": keep the session (cookies, connections) from the last send
    bool autoEncode = true; // "自动编码转换"
    // The method sent ("PUT", "DELETE", any token, as typed); empty: GET without a body,
    // POST with one.
    QString method;
    // A proxy URL as HttpSession::SetProxy takes it ("http://", "https://", "socks5://",
    // "socks5h://", with "user:password@"); empty: none.
    QString proxy;
    bool http1Only = false; // HTTP/1.1 even where a TLS server offers HTTP/2
    // The body's exact bytes (an imported request's): sent as they are, not trimmed nor
    // re-encoded; body then only shows them. Unset: body is encoded as the Content-Type says.
    std::optional<QByteArray> bodyBytes;
    BodyForm bodyForm = BodyForm::WholeText;
    // The most bytes of the answer's body kept: an answer going on beyond them is stopped
    // there, and what came is shown.
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
};

struct HeaderLine {
    QString name; // before the first ":", not trimmed
    QString value; // after the first ":", trimmed, one trailing ";" dropped
};

// The header lines that are sent: lines separated by CR LF that hold a ":" after a
// non-blank name.
QList<HeaderLine> splitHeaderLines(const QString& text);
// The lines, not blank, that splitHeaderLines leaves out: no ":", or nothing before it.
QStringList droppedHeaderLines(const QString& text);

// What a send will do, before anything goes on the wire.
struct SendPlan {
    QString url;
    QString body; // trimmed
    // The trimmed body in the charset the request's Content-Type names, else in the system
    // code page; characters the charset cannot hold are sent as "?".
    QByteArray bodyBytes;
    QString bodyCharset; // the charset named by the Content-Type; empty: the system code page
    qsizetype unmappedChars = 0; // characters of the body sent as "?"
    QString bodyNote; // what the user is told about how the body went out; empty when all is well
    bool isPost = false; // a body goes out (a non-empty body, or the method POST)
    QString method; // the method sent: SendInputs::method, else GET or POST
    QString headersText; // the header text with the Content-Type line a POST may add
    QList<HeaderLine> headers;
    QString requestCode; // the whole generated snippet
};

SendPlan planSend(const SendInputs& inputs);

struct CookieRow {
    QString name;
    QString value;
    QString type; // "Received" or "Send"
};

// One row per ";"-separated part: the name before the first "=", the value after it.
// Parts are not trimmed, so after "; " the name keeps its blank.
QList<CookieRow> cookieRows(const QString& cookieText, const QString& type);

// The cookie text the request sent: the value of its "Cookie" header line (any letter
// case, also when it is the last line), empty when there is none.
QString sentCookieText(const QString& headersText);

// The charset a Content-Type value names ("text/plain; charset=utf-8" gives "utf-8");
// empty when it names none.
QString contentTypeCharset(const QString& contentType);

// The answer's charset: from its Content-Type, else declared in the body, else in the
// header block. Empty when nothing declares one.
QString detectCharset(const QString& contentType, const QByteArray& body, const QString& headerBlock);

// The body as the page shows it. With autoEncode, a charset the converter knows is
// decoded with it (GB2312 and GBK as the system code page) and an undeclared body that is
// valid UTF-8 with non-ASCII bytes as UTF-8; everything else is read in the system code
// page. The text ends before the first zero character.
QString decodeBody(const TextCodec& codec, const QByteArray& body, const QString& charset, bool autoEncode);

struct SendOutcome {
    QString headersText; // PostSetHeadersEdit after the send
    QString responseHeaders; // PostRequestHeadersEdit: the header block followed by CR LF
    QString cookieText; // PostRequestCookie: sent and received cookies merged
    QList<CookieRow> cookies; // CookieList: received first, then sent
    QString contentType;
    QString charset;
    QString bodyText; // PostRequestBodyEdit, with BodyForm::WholeText
    BodyText bodyRows; // the same text row by row, with BodyForm::Rows
    QByteArray body; // the answer's bytes, its Content-Encoding undone where it could be
    QString contentCodings; // the answer's Content-Encoding ("gzip", "br", ...); empty for none
    bool decoded = false; // contentCodings were undone: body is what the server compressed
    bool isPicture = false; // the answer is an image that decoded
    QImage picture;
    QString requestCode; // the generated request code
    QString html; // the request code rendered, for ecode.html
    bool answered = false; // an answer came back (of any status)
    bool cancelled = false; // the send was stopped through its CancelFlag; nothing else is filled in
    bool bodyLimitReached = false; // the answer went on beyond SendInputs::maxBodyBytes: body holds its start
    QString bodyNote; // SendPlan::bodyNote: characters of the request body sent as "?"
    QString status; // the status-bar text: status line, time and size, or why it failed
    SendTiming timing; // the phases of the final transfer
    QString httpVersion; // "HTTP/1.1", "HTTP/2"; empty when no answer came
};

// The phases one a line, "名称解析 12.3 ms" and so on, for a tooltip or the command line.
QStringList timingLines(const SendTiming& timing);

// Runs one send on the session. Blocks until the answer is in, the request failed or cancel
// (when given) stopped it; call it off the GUI thread, on the thread the session belongs
// to. The request code is rendered by a renderer made for this send.
SendOutcome runSend(HttpSession& session, const TextCodec& codec, const SendInputs& inputs,
                    const CancelFlag* cancel = nullptr);

// Writes the HTML page of the request code as "ecode.html" in the user's cache folder
// ($XDG_CACHE_HOME/lanzhou, by default ~/.cache/lanzhou), never beside the program, whose
// folder may be shared or not the user's. The page is stored in the system code page and
// says so in a meta tag. Returns the path written, or the empty text when it could not be.
QString writeEcodeHtml(const QString& html);

// Writes an answer's body to the file the user chose: into a temporary file beside it,
// renamed over it only once every byte is written, so that a failed write (a full disk)
// leaves the old file as it was. Returns the empty text when the file was written,
// otherwise why not, for the status line ("保存失败：...").
QString saveBodyFile(const QString& path, const QByteArray& bytes);
