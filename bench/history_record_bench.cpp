// What recording costs a send of "POST调试": the page's send worker makes the entry
// (historyEntryOf), and the page's recorder writes it (HistoryStore::add) on a worker of its
// own once the answer is shown. This program sends COUNT times over one session, as the page
// does, and times the send and the record (both steps, one after the other on one thread, on
// a store kept open as the page keeps it) of each, against a history already holding FILL sends.
//   history_record_bench URL [COUNT] [FILL]
#include "base/cancel_flag.h"
#include "convert/text_codec.h"
#include "history/history_store.h"
#include "http/http_session.h"
#include "http/send_workflow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: history_record_bench URL [COUNT] [FILL]\n");
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 300;
    const int fill = argc > 3 ? std::atoi(argv[3]) : 0;
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("lanzhou.sqlite3")));
    HttpSession session;
    const TextCodec codec;
    SendInputs inputs;
    inputs.url = QString::fromLocal8Bit(argv[1]);
    inputs.headersText = QStringLiteral("Cookie: sid=42\r\nUser-Agent: lanzhou\r\n");
    inputs.multiStep = true;
    inputs.bodyForm = BodyForm::Rows;

    const SendOutcome first = runSend(session, codec, inputs);
    if (!first.answered) {
        std::fprintf(stderr, "history_record_bench: %s\n", qPrintable(first.status));
        return 1;
    }
    for (int i = 0; i < fill; ++i)
        store.add(historyEntryOf(inputs, first, QDateTime::currentDateTimeUtc(), 1));

    std::vector<double> sends, records;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QDateTime started = QDateTime::currentDateTimeUtc();
        const SendOutcome out = runSend(session, codec, inputs);
        const qint64 sent = clock.nsecsElapsed();
        if (store.add(historyEntryOf(inputs, out, started, double(sent) / 1e6)) == 0) {
            std::fprintf(stderr, "history_record_bench: %s\n", qPrintable(store.error()));
            return 1;
        }
        sends.push_back(double(sent) / 1e6);
        records.push_back(double(clock.nsecsElapsed() - sent) / 1e6);
    }
    std::printf("%s: %d sends of %lld bytes over a history of %d: send median %.3f ms; record median %.3f ms, "
                "p95 %.3f ms, worst %.3f ms\n",
                argv[1], count, static_cast<long long>(first.body.size()), fill, percentile(sends, 0.5),
                percentile(records, 0.5), percentile(records, 0.95), percentile(records, 1.0));
    return 0;
}
