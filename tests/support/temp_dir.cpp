/*
 * Gives each test its own new folder under the system temporary folder, deleted with its contents
 * when the TempDir is destroyed, plus helpers that build paths with the platform separator and
 * read or write whole files as bytes. write goes through at and str to build the path, creates the
 * parent folders, then hands the bytes to WriteFile.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "files/fs.h"
#include "files/native_path.h"

namespace cleftwise::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    // create_directory returns false when the random name already exists, so a clash just draws
    // another number; after 100 clashes the constructor throws.
    for (int i = 0; i < 100; ++i) {
        fs::path p = fs::temp_directory_path() / ("cleftwise-test-" + std::to_string(gen()));
        if (fs::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    RemoveTree(path_);
}

void RemoveTree(const fs::path& folder) noexcept {
    std::error_code ec;
    // Give back any permission a test took away, so everything can be removed.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
#ifdef _WIN32
        // A read-only file can't be removed on Windows.
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
#endif
        // Folders get owner permissions back before the iterator descends into them; symlinks are
        // skipped so a link's target is left alone.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    // Every failure goes into ec, which keeps the noexcept promise.
    fs::remove_all(folder, ec);
}

std::string TempDir::str() const {
    return PathText(path_);
}

std::string TempDir::at(std::string_view name) const {
    return str() + kSeparator + Native(name);
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
    const std::string p = at(name);
    // A name like "a/b" needs its folder created before the file can be opened.
    fs::create_directories(NativePath(p).parent_path());
    WriteFile(p, bytes);
    return p;
}

std::string Native(std::string_view path) {
    std::string native(path);
    for (char& c : native) {
        if (c == '/')
            c = kSeparator;
    }
    return native;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
    // trunc drops any earlier contents, and binary mode writes the bytes without line-ending
    // translation.
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace cleftwise::test
