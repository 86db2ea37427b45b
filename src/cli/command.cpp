#include "cli/command.h"

#include <QFile>

#include <cstdio>

namespace cli {

static QList<Command>& registry()
{
    static QList<Command> list;
    return list;
}

bool registerCommand(const Command& command)
{
    registry().append(command);
    return true;
}

const QList<Command>& commands()
{
    return registry();
}

int fail(const char* name, const QString& message, int code)
{
    const QByteArray line = QByteArray("lanzhou-cli ") + name + ": " + message.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return code;
}

bool readInput(const QString& path, QByteArray* out, QString* error)
{
    QFile file;
    const bool ok = (path.isEmpty() || path == QLatin1String("-")) ? file.open(stdin, QIODevice::ReadOnly)
                                                                   : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!ok) {
        *error = QStringLiteral("cannot read %1: %2").arg(path.isEmpty() ? QStringLiteral("standard input") : path, file.errorString());
        return false;
    }
    *out = file.readAll();
    return true;
}

void writeOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace cli
