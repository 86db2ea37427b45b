#pragma once

// The command lines of the commands that have a fast module, declared once for both of their
// modules and without Qt: the fast module reads the arguments as the full module does, and
// declines whatever does not read (the full module then prints the help or the fault).
#include "cli/command_line_p.h"

#include <string>

namespace cli {

struct ConvertOptions {
    std::string item;
    bool upward = false;
    std::string parameter;
    std::string path;
};

constexpr char kConvertName[] = "convert";
constexpr char kConvertUsage[] = "ITEM [--up] [--param P] [FILE]";
constexpr char kConvertSummary[] = "converts as the conversions page does (ITEM: url base64 md5 utf8 bytes ucs2 sha1 qqtea "
                                   "crc32); --up converts back";

inline void declareConvertOptions(CLI::App& app, ConvertOptions& options)
{
    app.add_option("ITEM", options.item, "what to convert: url base64 md5 utf8 bytes ucs2 sha1 qqtea crc32")->required();
    app.add_option("FILE", options.path, "the input (standard input when absent or -)");
    app.add_flag("--up", options.upward, "converts back, as the page's \"↑\"");
    app.add_option("--param", options.parameter, "what the page's parameter box holds (qqtea's key, ...)")->type_name("P");
    app.footer("Exit 1 when the page would change nothing; a warning on standard error when characters have no "
               "GBK form.");
}

struct BeautifyOptions {
    std::string path;
};

constexpr char kBeautifyName[] = "beautify";
constexpr char kBeautifyUsage[] = "[FILE]";
constexpr char kBeautifySummary[] = "prints the script or JSON of FILE (or standard input) reformatted, CR LF line breaks";

inline void declareBeautifyOptions(CLI::App& app, BeautifyOptions& options)
{
    app.add_option("FILE", options.path, "the script or JSON, UTF-8 (standard input when absent or -)");
}

} // namespace cli
