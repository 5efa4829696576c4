// Helpers for the sound tests: a temporary folder, whole-file reads, sox.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/zztest.h"

using TempFolder = ZZTempDir;

std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Runs a shell command; true when it exits 0.
bool RunCommand(const std::string& command);
bool HaveSox();

// Little-endian signed 16-bit samples.
std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes, size_t offset = 0);
