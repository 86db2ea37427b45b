// The fast module of `lanzhou-cli beautify`: a file of well-formed UTF-8 whose script the
// formatter lays out in one pass, without Qt. Loading Qt and what it brings costs a third of
// the time of formatting a bundle of megabytes. The text is decoded as the full module
// decodes it (a leading byte-order mark skipped), the layout is the beautifier's own
// (beautify_layout_pass.h), and it is written as UTF-8, so the output is the full module's.
// Everything else is declined before anything is written: arguments that do not read (the
// full module prints the help or the fault), standard input that is not a regular file (a
// pipe cannot be read twice), a file that cannot be read, bytes that are not well-formed
// UTF-8 (the full module decodes them with replacement characters), and text that nests too
// deeply, would lay out too large or breaks the language's rules (it needs more passes, or
// comes back as it stands with a warning).
#include "base/huge_pages.h"
#include "cli/command_entry_p.h"
#include "cli/fast_commands_p.h"
#include "cli/fast_io_p.h"
#include "convert/utf8_text.h"
#include "script/beautify_layout_pass.h"
#include "script/string_unescape.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using beautify::View;

int runFast(int argc, char** argv)
{
    cli::CommandLine line(cli::kBeautifyName, cli::kBeautifyUsage, cli::kBeautifySummary, argc, argv);
    cli::BeautifyOptions options;
    cli::declareBeautifyOptions(line.app(), options);
    if (!line.parsesQuietly())
        return cli::kDeclined;
    cli::InputFile input(options.path.empty() ? nullptr : options.path.c_str());
    if (!input.usable())
        return input.decline();
    // The text goes into memory of huge pages: a bundle runs to megabytes, and in 4 KiB
    // pages its page faults would cost as much as decoding it.
    const HugePageBuffer bytes(input.expectedSize() + 1);
    const long size = bytes.data() ? input.readAll(bytes.data()) : -1;
    if (size < 0)
        return input.decline();
    HugeArray<char16_t> text;
    text.resize(std::size_t(size));
    const long length
        = decodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), std::size_t(size), text.data());
    if (length < 0)
        return input.decline();

    // A carriage return is the same byte in UTF-8 and the byte search is the quicker.
    std::u16string storage;
    const View decoded(text.data(), std::size_t(length));
    View src
        = std::memchr(bytes.data(), '\r', std::size_t(size)) ? beautify::withLineFeeds(decoded, &storage) : decoded;
    std::u16string unescaped;
    if (options.unescape) {
        unescaped = beautify::unescapeStrings(src);
        src = unescaped;
    }
    const beautify::LayoutPass pass(src);
    if (!pass.laidOut() || pass.irregular())
        return input.decline();
    // The layout comes in pieces of tens of thousands of characters, each written as it is
    // encoded.
    std::string encoded;
    bool ok = true;
    pass.write([&encoded, &ok](View piece) {
        if (!ok)
            return;
        encoded.resize(piece.size() * 3);
        const char* end = encodeUtf8(piece, encoded.data());
        ok = cli::writeAll(encoded.data(), std::size_t(end - encoded.data()));
    });
    if (ok)
        return cli::kExitOk;
    return cli::failLine(cli::kBeautifyName, std::string("cannot write the result: ") + std::strerror(errno),
                         cli::kExitFailed);
}

} // namespace

LANZHOU_CLI_ENTRY(cli::kBeautifyName, cli::kBeautifyUsage, cli::kBeautifySummary, runFast);
