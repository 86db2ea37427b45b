#pragma once

// Input and output of the fast command modules, without Qt: a regular file read whole or a
// piece at a time, put back for the full module when a case is declined, and standard
// output written in full.
#include "cli/command_entry_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace cli {

// A regular file to read: the file named, or standard input when it is one. Standard
// input is read from where it stands and put back there when the case is declined.
class InputFile {
public:
    explicit InputFile(const char* path)
    {
        if (path && std::string_view(path) != "-") {
            m_fd = open(path, O_RDONLY | O_CLOEXEC);
            m_owned = m_fd >= 0;
        } else {
            m_fd = STDIN_FILENO;
            m_start = lseek(m_fd, 0, SEEK_CUR);
        }
        struct stat info;
        m_usable = m_fd >= 0 && m_start >= 0 && fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode);
        if (m_usable)
            m_expected = info.st_size > m_start ? std::size_t(info.st_size - m_start) : 0;
    }
    ~InputFile()
    {
        if (m_owned)
            close(m_fd);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool usable() const { return m_usable; }
    // The size the file had when it was opened, from where reading starts.
    std::size_t expectedSize() const { return m_expected; }

    // Up to size bytes; 0 at the end, -1 on an error.
    long read(char* to, std::size_t size)
    {
        for (;;) {
            const ssize_t n = ::read(m_fd, to, size);
            if (n >= 0 || errno != EINTR)
                return long(n);
        }
    }

    // Reads to the end into buffer, which has room for the expected size and one byte more
    // (a file that grows while it is read is declined). How many bytes, or -1.
    long readAll(char* buffer)
    {
        std::size_t have = 0;
        const std::size_t room = m_expected + 1;
        while (have < room) {
            const long n = read(buffer + have, room - have);
            if (n < 0)
                return -1;
            if (n == 0)
                return have <= m_expected ? long(have) : -1;
            have += std::size_t(n);
        }
        return -1;
    }

    int decline()
    {
        if (!m_owned && m_fd >= 0 && m_start >= 0)
            lseek(m_fd, m_start, SEEK_SET);
        return cli::kDeclined;
    }

private:
    int m_fd = -1;
    bool m_owned = false;
    bool m_usable = false;
    off_t m_start = 0;
    std::size_t m_expected = 0;
};

// Writes everything to standard output; false when it cannot be written.
inline bool writeAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace cli
