/*
 * Reads and writes whole files as byte vectors, runs shell commands and turns raw bytes into
 * samples.
 */
#include "sound_files.h"

#include <cstdio>
#include <cstdlib>

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that can't be opened gives the same empty result as an empty one.
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

bool RunCommand(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

bool HaveSox()
{
    return RunCommand("sox --version >/dev/null 2>&1");
}

std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes, size_t offset)
{
    std::vector<int16_t> out;
    // An odd last byte is dropped.
    for (size_t i = offset; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}
