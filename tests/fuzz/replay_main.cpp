// Replays a harness without libFuzzer: one test per file of the harness's
// seed corpus and regression folder, each handed once to the harness's entry
// point. A crash, a sanitizer report or a failed oracle fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{

namespace fs = std::filesystem;

// Every regular file below the folders of KT_FUZZ_DIRS (':' between them), sorted.
std::vector<fs::path> inputs()
{
    std::vector<fs::path> files;
    const std::string dirs = KT_FUZZ_DIRS;
    for (std::size_t at = 0; at <= dirs.size();)
    {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const fs::path dir = dirs.substr(at, end - at);
        std::error_code ec;
        if (fs::is_directory(dir, ec))
            for (const auto& e : fs::recursive_directory_iterator(dir, ec))
                if (e.is_regular_file() && e.path().filename().string().front() != '.')
                    files.push_back(e.path());
        at = end + 1;
    }
    std::sort(files.begin(), files.end());
    return files;
}

// "corpus_valid_card" from .../corpus/card/valid.card: letters and digits only.
std::string caseName(const fs::path& file)
{
    std::string name =
        file.parent_path().parent_path().filename().string() + "_" + file.filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class Replay : public ::testing::TestWithParam<fs::path>
{
};

TEST_P(Replay, HarnessAcceptsTheInput)
{
    std::ifstream in(GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    // The harness aborts on a failed oracle; a return is a pass.
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, Replay, ::testing::ValuesIn(inputs()),
                         [](const ::testing::TestParamInfo<fs::path>& info)
                         { return caseName(info.param) + "_" + std::to_string(info.index); });

} // namespace
