#pragma once

#include "http/send_workflow.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Requests as a browser's developer tools copy them, read into the composer's inputs:
// a curl command line (bash, cmd or PowerShell quoting), a fetch() call, or a HAR file.
//
// Any thread; nothing here touches the network. Files named by a command (-d @file,
// -F name=@file) are read only when ImportOptions::readFiles says so.

enum class ImportForm {
    None, // not a form this reader knows
    Curl,
    Fetch,
    Har,
};

struct ImportOptions {
    // Read the files a command names (as curl would). Off, such parts are left out and
    // named in ImportResult::skipped.
    bool readFiles = false;
    // The most bytes read from one named file.
    qint64 maxFileBytes = qint64(64) << 20;
};

struct ImportedRequest {
    QString method; // as the source names it; empty: the composer's rule (GET, POST with a body)
    QString url;
    QString headersText; // header lines ended by CR LF, the Cookie line among them
    std::optional<QByteArray> body; // the exact bytes; unset: no body
    bool insecure = false; // -k: certificate errors ignored
    bool followRedirects = false; // -L
    QString proxy; // -x, with -U's user and password in it
    bool http1Only = false; // --http1.1, --http1.0
    int status = 0; // a HAR entry's answer status; 0 when none
};

struct ImportResult {
    ImportForm form = ImportForm::None;
    QList<ImportedRequest> requests; // one, or a HAR file's entries in order
    QStringList skipped; // options and parts not taken over, as written ("--retry", "-F @file")
    QString error; // why nothing could be read; empty when requests holds something
};

// The form the text is in, judged by its start (blanks skipped): "curl", "curl.exe",
// "fetch(", "await fetch(", or a JSON object with a "log".
ImportForm importFormOf(const QString& text);

ImportResult importRequests(const QString& text, const ImportOptions& options = {});

// The composer's inputs for an imported request: method, URL, headers, exact body and
// switches replaced, the rest (multi-step, charset, ...) as in base. The body box shows
// the bytes as UTF-8 where they are, else in the system code page.
SendInputs importedInputs(const ImportedRequest& request, const SendInputs& base = {});

// A HAR entry as the list shows it: "POST 200 https://...".
QString importedSummary(const ImportedRequest& request);

// The argument list of a command line with bash quoting ('…', "…", $'…', backslashes and
// line continuations), with cmd quoting (^ escapes, "…", ^ line continuations, then the
// C runtime's rules for quotes and backslashes), or with PowerShell quoting ('…' with '',
// "…" with ` escapes, ` line continuations). Each argument as its bytes.
QList<QByteArray> bashArguments(const QByteArray& line);
QList<QByteArray> cmdArguments(const QByteArray& line);
QList<QByteArray> powerShellArguments(const QByteArray& line);

// curl's --data-urlencode: a blank as "+", every other byte but letters, digits and "-._~"
// as %xx (lower case, as curl writes it).
QByteArray curlUrlEncoded(const QByteArray& bytes);
