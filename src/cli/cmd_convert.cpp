/*
 * Implements the convert command. The item name is looked up first among Conversions and then
 * among cipher items. Either way the input is read whole and the result goes to standard output in
 * pieces. Write errors are checked once, after a final flush. An unknown name, bad options or
 * unreadable input exit with the usage status. A failed conversion or write exits with the failed
 * status, except cipher errors that their outcome marks as usage.
 */
#include "cli/command_p.h"
#include "cli/fast_commands_p.h"

#include "convert/byte_hex_helper.h"
#include "convert/cipher_items.h"
#include "convert/conversion.h"
#include "convert/digest_helper.h"
#include "convert/text_codec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A piece of the result on standard output. An empty piece may have no data at all, which
// fwrite must not be given.
void writeOut(QByteArrayView piece)
{
    if (!piece.isEmpty())
        std::fwrite(piece.data(), 1, size_t(piece.size()), stdout);
}

constexpr const char* kName = cli::kConvertName;

bool readForm(const std::string& name, cipher::Form* form, QString* error)
{
    // An empty name leaves the form that the settings already hold.
    if (name.empty() || cipher::formByName(cli::qText(name), form))
        return true;
    *error = QStringLiteral("unknown form '%1' (text, hex or base64)").arg(cli::qText(name));
    return false;
}

// The settings of a cipher item from the command line; false with a reason when one cannot work.
bool cipherSettings(const cli::ConvertOptions& o, cipher::Settings* s, QString* error)
{
    s->transformation = cli::qText(o.transformation);
    s->mode = cli::qText(o.mode);
    // One --padding sets both the padding and the RSA padding.
    if (!o.padding.empty())
        s->padding = s->rsaPadding = cli::qText(o.padding);
    s->key = cli::qText(o.key);
    s->iv = cli::qText(o.iv);
    if (!readForm(o.keyForm, &s->keyForm, error) || !readForm(o.ivForm, &s->ivForm, error))
        return false;
    if (!o.charset.empty())
        s->charset = cli::qText(o.charset);
    // With upward set and an in-form given, the in-form is used as the output form in place of the
    // out-form.
    s->outForm = cli::qText(o.upward && !o.inForm.empty() ? o.inForm : o.outForm);
    if (!o.hash.empty())
        s->hash = cli::qText(o.hash);
    s->rsaKeyFile = cli::qText(o.keyFile);
    // Without a key file, the --key text itself is taken as the RSA key.
    if (o.keyFile.empty())
        s->rsaKey = o.key.c_str();
    s->modulus = cli::qText(o.modulus);
    s->exponent = cli::qText(o.exponent);
    s->c1c2c3 = o.c1c2c3;
    s->utc = o.utc;
    s->milliseconds = o.milliseconds;
    return true;
}

int convertCipher(const cli::ConvertOptions& options, cipher::Item item)
{
    cipher::Settings settings;
    QString error;
    if (!cipherSettings(options, &settings, &error))
        return cli::fail(kName, error, cli::kExitUsage);
    cli::InputBytes input;
    if (!input.read(cli::qText(options.path), &error))
        return cli::fail(kName, error, cli::kExitUsage);
    const cipher::Outcome outcome
        = cipher::runItemUtf8(item, options.upward, settings, input.bytes(), [](QByteArrayView piece) {
              // An empty piece may have no data at all, which fwrite must not be given.
              if (!piece.isEmpty())
                  std::fwrite(piece.data(), 1, size_t(piece.size()), stdout);
          });
    // The outcome decides whether its error counts as usage (exit usage) or as a failed run.
    if (!outcome.done)
        return cli::fail(kName, outcome.error, outcome.usage ? cli::kExitUsage : cli::kExitFailed);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return cli::fail(
            kName, QStringLiteral("cannot write the result: %1").arg(QString::fromLocal8Bit(std::strerror(errno))),
            cli::kExitFailed);
    return cli::kExitOk;
}

int convert(const cli::ConvertOptions& options)
{
    // A negative index means Conversions has no item by that name. The cipher items are tried
    // before giving up.
    const int item = Conversions::itemByName(cli::qText(options.item));
    if (item < 0) {
        if (const int cipherItem = cipher::itemByName(cli::qText(options.item)); cipherItem >= 0)
            return convertCipher(options, cipher::Item(cipherItem));
        return cli::fail(
            kName,
            QStringLiteral("unknown item '%1' (one of: %2 %3)")
                .arg(cli::qText(options.item), Conversions::itemNames().join(' '), cipher::itemNames().join(' ')),
            cli::kExitUsage);
    }
    const bool upward = options.upward;
    const QString parameter = cli::qText(options.parameter);
    const QString path = cli::qText(options.path);

    cli::InputBytes input;
    QString error;
    if (!input.read(path, &error))
        return cli::fail(kName, error, cli::kExitUsage);
    const QByteArray bytes = input.bytes();

    const TextCodec codec;
    const ByteHexHelper hex;
    const DigestHelper digest;
    const Conversions conversions(codec, hex, digest);
    const Conversions::Outcome outcome = conversions.convertUtf8(item, upward, parameter, bytes, writeOut);
    if (!outcome.done)
        return cli::fail(kName, outcome.reason, cli::kExitFailed);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return cli::fail(
            kName, QStringLiteral("cannot write the result: %1").arg(QString::fromLocal8Bit(std::strerror(errno))),
            cli::kExitFailed);
    // Characters that could not be mapped do not fail the run. They are counted in a warning after
    // the output is complete.
    if (outcome.unmapped > 0)
        cli::warn(kName, Conversions::unmappedNote(outcome.unmapped));
    return cli::kExitOk;
}

int runConvert(cli::CommandLine& line)
{
    cli::ConvertOptions options;
    cli::declareConvertOptions(line.app(), options);
    if (const int status = line.parse(); status != cli::kParsed)
        return status;
    // The input is read only after parsing succeeds, inside runWithQt.
    return cli::runWithQt(line, [&options] { return convert(options); });
}

} // namespace

LANZHOU_CLI_COMMAND(kName, cli::kConvertUsage, cli::kConvertSummary, runConvert);
