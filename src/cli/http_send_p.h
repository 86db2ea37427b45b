#pragma once

#include "http/send_workflow.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// What `lanzhou-cli http` and `lanzhou-cli history replay` share: one send, run as the page
// runs it, printed the same way, recorded in the history when asked.
namespace cli {

// The views --print chooses: headers, cookie, cookies, body, code, html, status, curl, timing.
const std::vector<std::string>& httpPrintChoices();

// A size as --max-body takes it: a whole number of bytes, or of KiB, MiB or GiB with K, M or
// G after it (any letter case, "KB" or "KiB" as well); 0 when it is no such size, or 0.
std::int64_t byteSize(const std::string& text);

struct HttpSendOptions {
    QString print; // one view only; empty: the status line, the headers and the body; curl:
                   // the request as a bash cURL command, before the send
    bool recordHistory = false; // the send goes into the history as well
    qint64 historyMaxBody = 0; // the most of the body the history keeps; 0: its default
};

// Sends, printing what options ask for; SIGINT and SIGTERM cancel the send. The exit status:
// 0 for a whole answer, 1 when none came, it was cut at the body limit or the send was
// cancelled. A send that could not be recorded says so on standard error and changes nothing.
int sendAndPrint(const char* name, SendInputs inputs, const HttpSendOptions& options);

} // namespace cli
