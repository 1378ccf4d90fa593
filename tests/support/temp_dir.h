// A fresh temporary folder per test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cleftwise::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Paths as the program takes them (UTF-8 on Windows), with the platform's
    // separators: "a/b" names a/b on Linux and a\b on Windows.
    std::string str() const;
    // Path of a name inside the folder.
    std::string at(std::string_view name) const;
    // Writes a file (creating its folders) and returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// Removes a folder with everything in it, read-only files and folders that
// a test closed included. Never fails.
void RemoveTree(const std::filesystem::path& folder) noexcept;

// A path written with "/" in the platform's separators.
std::string Native(std::string_view path);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);

}  // namespace cleftwise::test
