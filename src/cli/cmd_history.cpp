/*
 * Implements the history command over a HistoryStore, with six subcommands. list, clear and delete
 * work on the store directly. show, export and replay first fetch one entry by its number and then
 * print it, export it, or rebuild its send inputs and send it again through the same path as the
 * http command. The store is opened only after parsing, inside runWithQt. After each call, any
 * note about the file is passed on as a warning.
 */
#include "cli/command_p.h"
#include "cli/http_send_p.h"
#include "convert/text_codec.h"
#include "history/history_export.h"
#include "history/history_store.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kName = "history";

// One set of options serves every subcommand. Each subcommand reads only the fields it declared.
struct HistoryOptions {
    std::string search;
    int limit = 0;
    std::int64_t id = 0;
    std::string print;
    std::string format;
    bool record = false;
};

// A note about the file (a damaged one moved aside) goes where a script sees it.
void sayNote(HistoryStore& store)
{
    // The note is printed as a warning and leaves the exit status alone.
    if (const QString note = store.takeOpenNote(); !note.isEmpty())
        cli::warn(kName, note);
}

int list(HistoryStore& store, const HistoryOptions& options)
{
    const QList<HistoryEntry> rows = store.list(cli::qText(options.search), options.limit);
    sayNote(store);
    // An empty list counts as a failure only when the store also reports an error. An empty
    // history prints nothing and exits 0.
    if (rows.isEmpty() && !store.error().isEmpty())
        return cli::fail(kName, store.error(), cli::kExitFailed);
    QString text;
    for (const HistoryEntry& e : rows) {
        // Each row is tab-separated, with the time shown in local time. A status code of 0 is
        // printed as "-".
        text += QString::number(e.id) + QLatin1Char('\t')
                + e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\t') + e.method
                + QLatin1Char('\t') + (e.statusCode ? QString::number(e.statusCode) : QStringLiteral("-"))
                + QLatin1Char('\t') + e.url + QLatin1Char('\n');
    }
    cli::writeText(text);
    return cli::kExitOk;
}

// show, replay and export share this lookup. A number with no entry fails with the store's error.
int withEntry(HistoryStore& store, qint64 id, const std::function<int(const HistoryEntry&)>& use)
{
    const std::optional<HistoryEntry> entry = store.get(id);
    sayNote(store);
    if (!entry)
        return cli::fail(kName, store.error(), cli::kExitFailed);
    return use(*entry);
}

int run(cli::CommandLine& line)
{
    HistoryOptions options;
    CLI::App& app = line.app();
    // Exactly one subcommand must be given.
    app.require_subcommand(1);
    // Every subcommand that takes an ID requires it and accepts only a positive number.
    const auto idArgument = [&options](CLI::App* action) {
        action->add_option("ID", options.id, "the send's number, as `history list` prints it")
            ->required()
            ->check(CLI::PositiveNumber);
    };
    CLI::App* listCommand
        = app.add_subcommand("list", "one line a send, newest first: number, date and time, method, status, URL");
    listCommand->add_option("--search", options.search, "only sends whose URL, method, status or bodies hold TEXT")
        ->type_name("TEXT");
    listCommand->add_option("--limit", options.limit, "at most N lines")->type_name("N")->check(CLI::PositiveNumber);
    CLI::App* show = app.add_subcommand("show", "the request and the answer as stored");
    idArgument(show);
    CLI::App* replay = app.add_subcommand("replay", "sends the request again, as `http` does, and prints the same");
    idArgument(replay);
    replay->add_option("--print", options.print, "one view only, as `http --print`")
        ->type_name("WHAT")
        ->check(CLI::IsMember(cli::httpPrintChoices()));
    replay->add_flag("--history", options.record, "records the new send in the history too");
    CLI::App* exportCommand = app.add_subcommand("export", "the send as a bash cURL command or a HAR 1.2 document");
    idArgument(exportCommand);
    exportCommand->add_option("--format", options.format, "curl or har")
        ->required()
        ->check(CLI::IsMember(std::vector<std::string> {"curl", "har"}));
    CLI::App* remove = app.add_subcommand("delete", "removes one send");
    idArgument(remove);
    CLI::App* clear = app.add_subcommand("clear", "removes every send");
    app.footer("The history is $XDG_DATA_HOME/lanzhou/lanzhou.sqlite3 (~/.local/share/lanzhou/), written by the "
               "POST调试 page and by `http --history`. Exit 1 when it cannot be read or written, or when no send has "
               "the number.");
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    // Branches are tried in order. list, clear and delete return early; any other subcommand needs
    // an entry.
    return cli::runWithQt(line, [&]() -> int {
        HistoryStore store;
        if (listCommand->parsed())
            return list(store, options);
        if (clear->parsed()) {
            // A negative count means the clear failed.
            const int removed = store.clear();
            sayNote(store);
            if (removed < 0)
                return cli::fail(kName, store.error(), cli::kExitFailed);
            // On success, prints how many records were removed.
            cli::writeText(QStringLiteral("已清空 %1 条历史记录\n").arg(removed));
            return cli::kExitOk;
        }
        if (remove->parsed()) {
            if (!store.remove(options.id))
                return cli::fail(kName, store.error(), cli::kExitFailed);
            return cli::kExitOk;
        }
        return withEntry(store, options.id, [&](const HistoryEntry& entry) -> int {
            if (show->parsed()) {
                cli::writeText(historyShowText(entry, TextCodec()));
                return cli::kExitOk;
            }
            if (exportCommand->parsed()) {
                if (options.format == "har")
                    cli::writeOut(historyHar(entry));
                else
                    cli::writeText(historyCurlCommand(entry));
                return cli::kExitOk;
            }
            // Reaching here means replay. The new send is recorded only with --history, and
            // --print picks one view as http does.
            cli::HttpSendOptions send;
            send.print = cli::qText(options.print);
            send.recordHistory = options.record;
            return cli::sendAndPrint(kName, sendInputsOf(entry), send);
        });
    });
}

} // namespace

LANZHOU_CLI_COMMAND("history",
                    "list [--search TEXT] [--limit N] | show ID | replay ID [--print WHAT] [--history] | export ID "
                    "--format curl|har | delete ID | clear",
                    "the sends recorded by the POST调试 page and `http --history`: list them (newest first, "
                    "searched), show one, send it again, export it as cURL or HAR, delete one or all",
                    run);
