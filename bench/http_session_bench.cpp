// Sequential GETs over one HttpSession: http_session_bench BASE_URL COUNT fetches
// BASE_URL?n=1 ... BASE_URL?n=COUNT, as the curl command does with the same list, and
// fails when any answer is not a 200 with a body.
#include "http/http_session.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: http_session_bench BASE_URL COUNT\n");
        return 2;
    }
    const QString base = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    HttpSession session;
    qint64 bytes = 0;
    for (int i = 1; i <= count; ++i) {
        session.open(base + QStringLiteral("?n=") + QString::number(i));
        if (!session.Send({}) || session.lastStatusCode() != 200 || session.GetResponseBody().isEmpty()) {
            std::fprintf(stderr, "request %d failed: %s\n", i, qPrintable(session.lastError()));
            return 1;
        }
        bytes += session.GetResponseBody().size();
    }
    std::printf("%d requests, %lld bytes\n", count, static_cast<long long>(bytes));
    return 0;
}
