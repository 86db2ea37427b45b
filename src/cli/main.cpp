#include "cli/command.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray helpText()
{
    QList<cli::Command> list = cli::commands();
    std::sort(list.begin(), list.end(), [](const cli::Command& a, const cli::Command& b) { return qstrcmp(a.name, b.name) < 0; });
    QByteArray text = "usage: lanzhou-cli COMMAND [ARGS]\n"
                      "       lanzhou-cli --help | --version\n\n"
                      "The command-line companion of lanzhou: each command runs the same code as its page.\n\ncommands:\n";
    for (const cli::Command& c : list) {
        const QByteArray head = QByteArray("  ") + c.name + " " + c.usage;
        text += head + "\n      " + c.summary + "\n";
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lanzhou-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LANZHOU_VERSION));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fwrite(helpText().constData(), 1, size_t(helpText().size()), stderr);
        return cli::kExitUsage;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        cli::writeOut(helpText());
        return cli::kExitOk;
    }
    if (name == QLatin1String("--version")) {
        cli::writeOut("lanzhou-cli " LANZHOU_VERSION "\n");
        return cli::kExitOk;
    }
    for (const cli::Command& c : cli::commands()) {
        if (name == QLatin1String(c.name))
            return c.run(args);
    }
    const QByteArray line = "lanzhou-cli: unknown command '" + name.toUtf8() + "' (see lanzhou-cli --help)\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return cli::kExitUsage;
}
