// Paths on Linux: bytes as the file system keeps them.
#include "paths.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace paths {

const char separator = '/';

bool isSeparator(char c)
{
    return c == '/';
}

std::optional<std::string> environment(const char *name)
{
    // A variable set to nothing gives an empty string, not nullopt; the test also keeps a null
    // pointer out of std::string.
    if (const char *value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

std::string currentDirectory()
{
    std::vector<char> buffer(4096);
    // The buffer grows from 4096 to 8192 and onwards only while the path does not fit.
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

} // namespace paths
