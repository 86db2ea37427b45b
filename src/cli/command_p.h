#pragma once

#include "cli/command_entry_p.h"
#include "cli/command_line_p.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class HugePageBuffer;

// The Qt side of the command modules: a command that works with Qt types declares itself
// with LANZHOU_CLI_COMMAND. It gets its command line (command_line_p.h) to declare and read
// its options, without Qt, and then does its work inside runWithQt, where its module sets up
// a QCoreApplication: --help and a fault in the arguments cost no Qt.
namespace cli {

// Runs body inside a QCoreApplication made from the line's arguments.
int runWithQt(const CommandLine& line, const std::function<int()>& body);

// An argument as CLI11 read it (UTF-8, as Qt reads the command line).
inline QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

// Prints "lanzhou-cli NAME: MESSAGE" on standard error and returns code.
int fail(const char* name, const QString& message, int code);

// Prints "lanzhou-cli NAME: warning: MESSAGE" on standard error; the exit status is the
// caller's as before.
void warn(const char* name, const QString& message);

// Reads FILE, or standard input when path is empty or "-". False with a message on failure.
bool readInput(const QString& path, QByteArray* out, QString* error);

// The bytes of FILE, or of standard input as readInput reads it, held in huge pages: a 10 MB
// input in 4 KiB pages costs about as much in page faults as converting it, and a pipe read
// into a growing byte array costs several times that. bytes() views the memory, which lives
// as long as the object.
class InputBytes {
public:
    InputBytes();
    ~InputBytes();
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    // False with a message on failure.
    bool read(const QString& path, QString* error);
    QByteArray bytes() const;

private:
    std::unique_ptr<HugePageBuffer> m_buffer;
    qsizetype m_size = 0;
};

// Reads FILE (or standard input, as readInput) as UTF-8 text, without a byte-order mark.
bool readTextInput(const QString& path, QString* out, QString* error);

// As readTextInput, into memory of the caller's: buffer(n) gives room for n characters,
// of which the text fills the first *size.
bool readTextInto(const QString& path, const std::function<QChar*(qsizetype)>& buffer, qsizetype* size, QString* error);

// Writes bytes to standard output unchanged.
void writeOut(const QByteArray& bytes);

// Writes text to standard output as UTF-8, a piece at a time: outputs run to megabytes, and
// a whole second copy of them would cost more than encoding them.
void writeText(QStringView text);

} // namespace cli

#define LANZHOU_CLI_COMMAND(name, usage, summary, fn)                                                                  \
    static int lanzhouCliRun(int argc, char** argv)                                                                    \
    {                                                                                                                  \
        ::cli::CommandLine line(name, usage, summary, argc, argv);                                                     \
        return fn(line);                                                                                               \
    }                                                                                                                  \
    LANZHOU_CLI_ENTRY(name, usage, summary, lanzhouCliRun)
