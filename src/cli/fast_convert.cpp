// The fast module of `lanzhou-cli convert`: MD5 and Base64 both ways of a file whose bytes
// are plain ASCII, without Qt. ASCII text is its own GBK form, so the bytes of the file are
// the bytes the conversions page works on; the digest and the codec are the conversion
// core's own (Md5Digest, base64Encode, base64Decode), so the results are the full module's.
// Everything else is declined before anything is written: another item, --param, arguments
// that do not read (the full module prints the help or the fault), standard input that is
// not a regular file (a pipe cannot be read twice), a byte outside ASCII (it needs the GBK
// tables, and may need a warning), decoded bytes outside ASCII (they are shown as GBK text),
// Base64 text with spaces or CR LF (the full module takes them out first) or with any other
// character (the full module refuses it and says which).
#include "base/ascii_bytes.h"
#include "base/huge_pages.h"
#include "cli/command_entry_p.h"
#include "cli/fast_commands_p.h"
#include "cli/fast_io_p.h"
#include "convert/base64_bytes.h"
#include "convert/md5_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using cli::InputFile;
using cli::writeAll;

// Input and output go through buffers of about this size, small enough to stay in the cache;
// a whole number of Base64 groups.
constexpr std::size_t kPiece = 3 * 16384;

int written(bool ok)
{
    if (ok)
        return cli::kExitOk;
    return cli::failLine(cli::kConvertName, std::string("cannot write the result: ") + std::strerror(errno),
                         cli::kExitFailed);
}

int md5(InputFile& input)
{
    // Read a piece at a time: nothing is written before the end, so a byte outside ASCII
    // anywhere still leaves the case to the full module.
    static char piece[kPiece];
    Md5Digest digest;
    for (;;) {
        const long n = input.read(piece, sizeof piece);
        if (n < 0)
            return input.decline();
        if (n == 0)
            break;
        if (!isAsciiBytes(piece, std::size_t(n)))
            return input.decline();
        digest.add(piece, std::size_t(n));
    }
    char text[32];
    const Md5Digest::Digest bytes = digest.finish();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = kHexDigits[bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[bytes[i] & 15];
    }
    return written(writeAll(text, sizeof text));
}

int base64Down(InputFile& input)
{
    // The whole input is checked before the first character is written.
    const HugePageBuffer bytes(input.expectedSize() + 1);
    const long size = bytes.data() ? input.readAll(bytes.data()) : -1;
    if (size < 0 || !isAsciiBytes(bytes.data(), std::size_t(size)))
        return input.decline();
    static char text[base64EncodedSize(kPiece)];
    const auto* from = reinterpret_cast<const std::uint8_t*>(bytes.data());
    bool ok = true;
    for (std::size_t at = 0; ok && at < std::size_t(size); at += kPiece) {
        const std::size_t n = std::min(kPiece, std::size_t(size) - at);
        ok = writeAll(text, std::size_t(base64Encode(from + at, n, text) - text));
    }
    return written(ok);
}

// Whether the text holds only Base64 characters, "=" and line feeds.
bool onlyBase64(const char* text, std::size_t size)
{
    static const auto table = [] {
        std::array<bool, 256> allowed {};
        for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\n"))
            allowed[static_cast<unsigned char>(c)] = true;
        return allowed;
    }();
    for (std::size_t i = 0; i < size; ++i) {
        if (!table[static_cast<unsigned char>(text[i])])
            return false;
    }
    return true;
}

int base64Up(InputFile& input)
{
    const HugePageBuffer text(input.expectedSize() + 1);
    const long size = text.data() ? input.readAll(text.data()) : -1;
    if (size < 0 || !onlyBase64(text.data(), std::size_t(size)))
        return input.decline();
    const HugePageBuffer bytes(base64DecodeRoom(std::size_t(size)));
    if (!bytes.data())
        return input.decline();
    std::size_t length = base64Decode(text.data(), std::size_t(size), bytes.data());
    // Read as text: up to the first zero byte.
    if (const void* zero = std::memchr(bytes.data(), 0, length))
        length = std::size_t(static_cast<const char*>(zero) - bytes.data());
    if (!isAsciiBytes(bytes.data(), length))
        return input.decline();
    return written(writeAll(bytes.data(), length));
}

int runFast(int argc, char** argv)
{
    cli::CommandLine line(cli::kConvertName, cli::kConvertUsage, cli::kConvertSummary, argc, argv);
    cli::ConvertOptions options;
    cli::declareConvertOptions(line.app(), options);
    if (!line.parsesQuietly() || line.app().count("--param") > 0)
        return cli::kDeclined;
    const char* path = options.path.empty() ? nullptr : options.path.c_str();
    if (options.item == "md5" && !options.upward) {
        InputFile input(path);
        return input.usable() ? md5(input) : input.decline();
    }
    if (options.item == "base64") {
        InputFile input(path);
        if (!input.usable())
            return input.decline();
        return options.upward ? base64Up(input) : base64Down(input);
    }
    return cli::kDeclined;
}

} // namespace

LANZHOU_CLI_ENTRY(cli::kConvertName, cli::kConvertUsage, cli::kConvertSummary, runFast);
