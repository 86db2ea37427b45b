/*
 * Holds, for the convert and beautify commands, an options struct, the name, usage and summary
 * strings, and a function that binds each option to a CLI::App. A module calls the declare
 * function on its command line's app before parsing. CLI11 keeps references to the struct's
 * fields, so the struct must outlive the parse. Options left out keep their defaults: empty
 * strings and false flags.
 */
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
    // Empty when FILE is absent. The fast convert module then opens no path and reads standard
    // input, as it does for "-".
    std::string path;
    // The cipher items' settings (convert/cipher_items.h).
    std::string key, keyForm, iv, ivForm, mode, padding, transformation, charset, outForm, inForm, hash;
    std::string keyFile, modulus, exponent;
    bool c1c2c3 = false;
    bool utc = false;
    bool milliseconds = false;
};

// Must equal the module's file name: main loads COMMAND.so and refuses a module that declares
// another name.
constexpr char kConvertName[] = "convert";
constexpr char kConvertUsage[]
    = "ITEM [--up] [--param P] [--key K] [--iv V] [--mode M] [--padding P] [--cipher T] ... [FILE]";
constexpr char kConvertSummary[]
    = "converts as the conversions page does (ITEM: url base64 md5 utf8 bytes ucs2 sha1 qqtea "
      "crc32 sha224 sha256 sha384 sha512 sha3-256 sm3 hmac aes des 3des sm4 rsa sm2 "
      "timestamp); --up converts back";

inline void declareConvertOptions(CLI::App& app, ConvertOptions& options)
{
    // The first positional argument, because CLI11 fills positionals in the order they are
    // declared. Without it the parse fails, and the fast module declines.
    app.add_option("ITEM", options.item,
                   "what to convert: url base64 md5 utf8 bytes ucs2 sha1 qqtea crc32 sha224 sha256 sha384 sha512 "
                   "sha3-256 sm3 hmac aes des 3des sm4 rsa sm2 timestamp")
        ->required();
    // The second positional, so a lone ITEM leaves path empty.
    app.add_option("FILE", options.path, "the input (standard input when absent or -)");
    app.add_flag("--up", options.upward, "converts back, as the page's \"↑\"");
    // Any --param, even an empty one, makes the fast convert module decline, because it counts the
    // option rather than reading its value.
    app.add_option("--param", options.parameter, "what the page's parameter box holds (qqtea's key, ...)")
        ->type_name("P");
    app.add_option("--key", options.key,
                   "the key: of hmac and the block ciphers (in --key-form), rsa's Base64 key, sm2's key in hex")
        ->type_name("K");
    app.add_option("--key-form", options.keyForm, "text (default), hex or base64")->type_name("FORM");
    app.add_option("--iv", options.iv, "the IV of the block ciphers (in --iv-form)")->type_name("V");
    app.add_option("--iv-form", options.ivForm, "text (default), hex or base64")->type_name("FORM");
    app.add_option("--mode", options.mode, "ecb cbc cfb ofb ctr gcm (default: cbc with an IV, ecb without)")
        ->type_name("M");
    app.add_option("--padding", options.padding,
                   "block ciphers: pkcs7 (default, = pkcs5) zero iso10126 x923 none; rsa: pkcs1 (default) oaep "
                   "oaep-sha256 none")
        ->type_name("P");
    // Bound to the transformation field, not to a field named after the option.
    app.add_option("--cipher", options.transformation,
                   "a Java-style name: AES/CBC/PKCS5Padding, DESede/ECB/PKCS5Padding, ...")
        ->type_name("T");
    app.add_option("--charset", options.charset, "of the plain text and of text keys: gbk (default) or utf-8")
        ->type_name("NAME");
    app.add_option("--out", options.outForm, "the ciphertext written: base64 (default; hex for hmac and sm2) or hex")
        ->type_name("FORM");
    app.add_option("--in", options.inForm, "the ciphertext read by --up: as --out")->type_name("FORM");
    app.add_option("--hash", options.hash, "hmac's digest: md5 sha1 sha256 (default) sha512 sm3")->type_name("H");
    app.add_option("--key-file", options.keyFile, "rsa: the key from a PEM or DER file")->type_name("FILE");
    app.add_option("--modulus", options.modulus, "rsa: the public key's modulus in hex")->type_name("HEX");
    app.add_option("--exponent", options.exponent, "rsa: the public exponent in hex (default 010001)")
        ->type_name("HEX");
    app.add_flag("--c1c2c3", options.c1c2c3, "sm2: the ciphertext in C1C2C3 order (default C1C3C2)");
    app.add_flag("--utc", options.utc, "timestamp: UTC instead of Beijing time");
    app.add_flag("--ms", options.milliseconds, "timestamp: milliseconds instead of seconds");
    // Shown after the option list in the help.
    app.footer("Exit 1 when the page would change nothing or a decryption fails; a warning on standard error when "
               "characters have no GBK form.");
}

struct BeautifyOptions {
    std::string path;
    bool unescape = false;
};

constexpr char kBeautifyName[] = "beautify";
constexpr char kBeautifyUsage[] = "[FILE]";
constexpr char kBeautifySummary[]
    = "prints the script or JSON of FILE (or standard input) reformatted, CR LF line breaks";

inline void declareBeautifyOptions(CLI::App& app, BeautifyOptions& options)
{
    app.add_option("FILE", options.path, "the script or JSON, UTF-8 (standard input when absent or -)");
    app.add_flag("--unescape", options.unescape,
                 "write the \\xNN and \\uNNNN escapes of string literals as their characters, except where "
                 "that would change the string or break its line");
}

} // namespace cli
