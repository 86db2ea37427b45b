#pragma once

#include "http/send_workflow.h"

#include <QByteArray>
#include <QString>

// The request a send would make, written as a bash command line for the curl program: the
// method, the URL as it goes on the wire, every header line the session sends (the Cookie
// line as -b), the body's exact bytes, and the switches (-k, -L, -x, --http1.1). Run by
// curl, it sends the same request, apart from the headers each client adds by itself
// (User-Agent when none is set, Accept, Host, Content-Length). Lines are joined with
// " \" and a line break, as browsers copy them.
//
// A zero byte cannot stand in a command-line argument: a body holding one is cut there.
//
// Any thread.
QString curlCommand(const SendInputs& inputs);

// A byte string quoted for bash: '…' when it is printable ASCII without a quote, else
// $'…' with backslash escapes.
QString bashQuoted(const QByteArray& bytes);
