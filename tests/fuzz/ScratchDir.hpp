// A folder for a harness's files, in memory (/dev/shm) where there is one:
// a disk file truncated for every input costs more than the code under test.
#pragma once
#include "fuzz/FuzzCheck.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz
{

class ScratchDir
{
public:
    ScratchDir()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string name = (base / "kt840-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(name.data()) != nullptr, name);
        path_ = name;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace fuzz
