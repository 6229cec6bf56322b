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
#include <ostream>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{

namespace fs = std::filesystem;

// One input: its path below KT_FUZZ_ROOT and its test name.
struct Input
{
    std::string path; // "corpus/card/valid.card"
    std::string name; // "corpus_valid_card"
};

// Failure messages show the path, the same in every checkout.
void PrintTo(const Input& input, std::ostream* os)
{
    *os << input.path;
}

// "corpus_valid_card" from corpus/card/valid.card: letters, digits and '_'.
std::string caseName(const fs::path& file)
{
    std::string name =
        file.parent_path().parent_path().filename().string() + "_" + file.filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Every regular file below the folders of KT_FUZZ_DIRS (':' between them,
// each below KT_FUZZ_ROOT), sorted. A name that two files share gets a
// number, so names do not shift when a file is added.
std::vector<Input> inputs()
{
    const fs::path root = KT_FUZZ_ROOT;
    std::vector<fs::path> files;
    const std::string dirs = KT_FUZZ_DIRS;
    for (std::size_t at = 0; at <= dirs.size();)
    {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const fs::path dir = root / dirs.substr(at, end - at);
        std::error_code ec;
        if (fs::is_directory(dir, ec))
            for (const auto& e : fs::recursive_directory_iterator(dir, ec))
                if (e.is_regular_file() && e.path().filename().string().front() != '.')
                    files.push_back(e.path().lexically_relative(root));
        at = end + 1;
    }
    std::sort(files.begin(), files.end());
    std::vector<Input> result;
    std::set<std::string> taken;
    for (const fs::path& file : files)
    {
        std::string name = caseName(file);
        for (int n = 2; !taken.insert(name).second; ++n)
            name = caseName(file) + "_" + std::to_string(n);
        result.push_back({file.string(), name});
    }
    return result;
}

class Replay : public ::testing::TestWithParam<Input>
{
};

TEST_P(Replay, HarnessAcceptsTheInput)
{
    std::ifstream in(fs::path(KT_FUZZ_ROOT) / GetParam().path, std::ios::binary);
    ASSERT_TRUE(in) << GetParam().path;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    // The harness aborts on a failed oracle; a return is a pass.
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, Replay, ::testing::ValuesIn(inputs()),
                         [](const ::testing::TestParamInfo<Input>& info)
                         { return info.param.name; });

} // namespace
