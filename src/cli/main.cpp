#include "cli/command_entry_p.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// No Qt here (see command_entry_p.h): a command pays for Qt only when its module needs it.

namespace {

namespace fs = std::filesystem;

fs::path programDir()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path(error) : self.parent_path();
}

// Next to the program in a build tree; under the library folder once installed.
fs::path commandsDir()
{
    const fs::path dir = programDir();
    std::error_code error;
    if (fs::is_directory(dir / "lanzhou-cli-commands", error))
        return dir / "lanzhou-cli-commands";
    return (dir / LANZHOU_INSTALLED_MODULES).lexically_normal();
}

// Loads a command module and returns its command, or null with the reason. Modules stay
// loaded until the process ends: their libraries keep threads and state of their own.
const cli::Command* loadCommand(const fs::path& path, std::string* error)
{
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<cli::EntryFn>(dlsym(module, cli::kEntrySymbol)) : nullptr;
    if (!entry) {
        const char* reason = dlerror();
        *error = reason ? reason : "no command entry";
        return nullptr;
    }
    return entry();
}

// The name becomes a file name: only a plain command name ([a-z][a-z0-9-]*) may reach the
// file system.
bool isPlainName(const std::string& name)
{
    if (name.empty() || name[0] < 'a' || name[0] > 'z')
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

void print(std::FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Help is the only place that loads every module.
std::string helpText()
{
    std::string text
        = "usage: lanzhou-cli COMMAND [ARGS]\n"
          "       lanzhou-cli --help | --version\n\n"
          "The command-line companion of lanzhou: each command runs the same code as its page.\n\ncommands:\n";
    std::vector<fs::path> modules;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(commandsDir(), error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == ".so")
            modules.push_back(entry.path());
    }
    std::sort(modules.begin(), modules.end());
    for (const fs::path& path : modules) {
        std::string reason;
        const cli::Command* c = loadCommand(path, &reason);
        if (!c) {
            text += "  " + path.stem().string() + "\n      (cannot be loaded: " + reason + ")\n";
            continue;
        }
        text += std::string("  ") + c->name + " " + c->usage + "\n      " + c->summary + "\n";
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        print(stderr, helpText());
        return cli::kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print(stdout, helpText());
        return cli::kExitOk;
    }
    if (name == "--version") {
        print(stdout, "lanzhou-cli " LANZHOU_VERSION "\n");
        return cli::kExitOk;
    }
    const fs::path dir = commandsDir();
    const fs::path path = dir / (name + ".so");
    std::error_code missing;
    if (!isPlainName(name) || !fs::is_regular_file(path, missing)) {
        print(stderr, "lanzhou-cli: unknown command '" + name + "' (see lanzhou-cli --help)\n");
        return cli::kExitUsage;
    }
    // The fast module only saves time: one that is absent, cannot be loaded or declines
    // leaves the command to its full module.
    std::string error;
    const fs::path fastPath = dir / "fast" / (name + ".so");
    if (fs::is_regular_file(fastPath, missing)) {
        if (const cli::Command* fast = loadCommand(fastPath, &error); fast && name == fast->name) {
            const int code = fast->run(argc, argv);
            if (code != cli::kDeclined)
                return code;
        }
    }
    const cli::Command* command = loadCommand(path, &error);
    if (!command || name != command->name) {
        print(stderr, "lanzhou-cli: command '" + name + "' cannot be loaded: "
                          + (command ? "its module declares '" + std::string(command->name) + "'" : error) + "\n");
        return cli::kExitFailed;
    }
    return command->run(argc, argv);
}
