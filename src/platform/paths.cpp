// The parts of the path rules that every platform shares.
#include "paths.h"

namespace paths {

std::string join(const std::string &dir, const std::string &name)
{
    if (!dir.empty() && isSeparator(dir.back()))
        return dir + name;
    return dir + separator + name;
}

std::optional<std::string> homeDirectory()
{
    if (auto home = environment("HOME"))
        return home;
    if (auto profile = environment("USERPROFILE"))
        return profile;
    if (auto homePath = environment("HOMEPATH"))
        return environment("HOMEDRIVE").value_or(std::string()) + *homePath;
    return std::nullopt;
}

std::string exportFilePath()
{
    const std::string folder = homeDirectory().value_or("~") + separator + "Desktop";
    return folder + separator + "exportColor.txt";
}

std::string resourcePath(const std::string &name)
{
    return join(currentDirectory(), name);
}

} // namespace paths
