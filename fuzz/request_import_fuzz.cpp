// Requests pasted from a browser: curl command lines in each shell's quoting, fetch calls and
// HAR files, and the curl command written back from what was read.
#include "http/curl_command.h"
#include "http/request_import.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const auto& arguments : {bashArguments(bytes), cmdArguments(bytes), powerShellArguments(bytes)})
        check(arguments.size() <= bytes.size());

    // The same text as each form the reader knows.
    const QString text = QString::fromUtf8(bytes);
    for (const QString& form : {text, QStringLiteral("curl ") + text, QStringLiteral("curl.exe ") + text,
                                QStringLiteral("fetch(") + text, QStringLiteral("{\"log\":") + text}) {
        const ImportResult result = importRequests(form);
        check(result.requests.isEmpty() != result.error.isEmpty());
        for (const ImportedRequest& request : result.requests) {
            const SendInputs in = importedInputs(request);
            const QString command = curlCommand(in);
            check(command.startsWith(QLatin1String("curl ")));
            // Read again, the exported command gives the same request.
            const ImportResult again = importRequests(command);
            check(again.requests.size() == 1);
            check(again.requests[0].body.value_or(QByteArray()) == planSend(in).bodyBytes.split('\0').first()
                  || !planSend(in).isPost);
        }
    }
    return 0;
}
