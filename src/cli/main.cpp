#include "cli/command.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>
#include <cstdio>

namespace {

// Next to the program in a build tree; under the library folder once installed.
QString commandsDir()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString beside = programDir.filePath(QStringLiteral("lanzhou-cli-commands"));
    if (QFileInfo(beside).isDir())
        return beside;
    return QDir::cleanPath(programDir.filePath(QStringLiteral(LANZHOU_INSTALLED_MODULES)));
}

// Loads a command module and returns its command, or null with the reason. Modules stay
// loaded until the process ends: their libraries keep threads and state of their own.
const cli::Command* loadCommand(const QString& path, QString* error)
{
    QLibrary module(path);
    const auto entry = reinterpret_cast<cli::EntryFn>(module.resolve(cli::kEntrySymbol));
    if (!entry) {
        *error = module.errorString();
        return nullptr;
    }
    return entry();
}

// The name becomes a file name: only a plain command name ([a-z][a-z0-9-]*) may reach the
// file system.
bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name[0] < u'a' || name[0] > u'z')
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'; });
}

void writeErr(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

// Help is the only place that loads every module.
QByteArray helpText()
{
    QByteArray text = "usage: lanzhou-cli COMMAND [ARGS]\n"
                      "       lanzhou-cli --help | --version\n\n"
                      "The command-line companion of lanzhou: each command runs the same code as its page.\n\ncommands:\n";
    const QDir dir(commandsDir());
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Name)) {
        QString error;
        const cli::Command* c = loadCommand(file.filePath(), &error);
        if (!c) {
            text += "  " + file.completeBaseName().toUtf8() + "\n      (cannot be loaded: " + error.toUtf8() + ")\n";
            continue;
        }
        text += QByteArray("  ") + c->name + " " + c->usage + "\n      " + c->summary + "\n";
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
        writeErr(helpText());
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
    const QString path = commandsDir() + QLatin1Char('/') + name + QStringLiteral(".so");
    if (!isPlainName(name) || !QFileInfo::exists(path)) {
        writeErr("lanzhou-cli: unknown command '" + name.toUtf8() + "' (see lanzhou-cli --help)\n");
        return cli::kExitUsage;
    }
    QString error;
    const cli::Command* command = loadCommand(path, &error);
    if (!command || name != QLatin1String(command->name)) {
        writeErr("lanzhou-cli: command '" + name.toUtf8() + "' cannot be loaded: " +
                 (command ? QByteArray("its module declares '") + command->name + "'" : error.toUtf8()) + "\n");
        return cli::kExitFailed;
    }
    return command->run(args);
}
