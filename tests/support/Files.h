#pragma once

#include <filesystem>
#include <string>

namespace sorvane::test {

// The whole file, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Writes a file byte for byte, creating the folders it lies in.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

bool Exists(const std::filesystem::path& path);

}  // namespace sorvane::test
