// Throughput of the hash codes (RIPEMD-160) on 16 KiB texts, and the INI
// reader on a file of 100,000 keys.
#include "fixtures/TempDir.hpp"

#include <vrtools/VrIniFile.hpp>
#include <vrtools/hashcode.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace
{

std::string text16k()
{
    // The hash calls get only a pointer, with no length: (i * 7919) % 255 gives 0 to 254, and
    // adding 1 makes every byte 1 to 255.
    std::string s(16384, 'x');
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(1 + (i * 7919) % 255); // no zero byte
    return s;
}

void BM_BinHashcode16k(benchmark::State& state)
{
    const std::string text = text16k();
    unsigned char code[16];
    for (auto _ : state)
    {
        get_bin_hashcode(text.c_str(), code);
        // These keep the compiler from dropping the hash, or its writes to code, as unused work.
        benchmark::DoNotOptimize(code);
        benchmark::ClobberMemory();
    }
    // Reported as throughput, at 16,384 bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_BinHashcode16k);

void BM_ChrHashcode16k(benchmark::State& state)
{
    const std::string text = text16k();
    char buffer[40];
    for (auto _ : state)
    {
        // Only the returned pointer is handed to DoNotOptimize.
        benchmark::DoNotOptimize(get_chr_hashcode(text.c_str(), buffer));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ChrHashcode16k);

constexpr int kIniKeys = 100000;

// 100 sections of 1,000 keys each; names in mixed case, looked up folded.
std::string iniText()
{
    std::string text;
    for (int k = 0; k < kIniKeys; ++k)
    {
        // A header comes every 1,000 keys, so key k goes to section k / 1000: Key2500 sits in
        // Section2.
        if (k % 1000 == 0)
            text += "[Section" + std::to_string(k / 1000) + "]\n";
        text += "Key" + std::to_string(k) + " = value " + std::to_string(k) + "\n";
    }
    return text;
}

// Reads the text as a file, again and again.
void readIni(benchmark::State& state, const std::string& text)
{
    fixtures::TempDir dir;
    dir.write("t.ini", text);
    const std::string file = dir.file("t.ini");
    for (auto _ : state)
    {
        // Constructed and read inside the loop, so each iteration times opening and parsing the
        // whole file.
        VrIniFile ini(file, 1);
        benchmark::DoNotOptimize(ini.read());
    }
    // Items are keys, 100,000 per read.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kIniKeys);
}

void BM_IniRead100kKeys(benchmark::State& state)
{
    readIni(state, iniText());
}
BENCHMARK(BM_IniRead100kKeys)->Unit(benchmark::kMillisecond);

// All keys in the one unnamed section: the worst case of a list walk.
void BM_IniRead100kKeysOneSection(benchmark::State& state)
{
    std::string text;
    for (int k = 0; k < kIniKeys; ++k)
        text += "key" + std::to_string(k) + "=" + std::to_string(k) + "\n";
    readIni(state, text);
}
BENCHMARK(BM_IniRead100kKeysOneSection)->Unit(benchmark::kMillisecond);

void BM_IniLookup100kKeys(benchmark::State& state)
{
    fixtures::TempDir dir;
    dir.write("big.ini", iniText());
    VrIniFile ini(dir.file("big.ini"), 1);
    // Read once before the loop, so only the lookups are timed.
    ini.read();
    for (auto _ : state)
    {
        size_t found = 0;
        // Every 7th key from 0 to 99,995 is looked up, 14,286 in all, which is the 100000 / 7 + 1
        // given as items below.
        for (int k = 0; k < kIniKeys; k += 7)
        {
            const VrIniFile::Section* s = ini.getSection("SECTION" + std::to_string(k / 1000));
            // s is checked first, so a missing section skips getEntry and adds nothing to found.
            found += s && s->getEntry("KEY" + std::to_string(k)) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kIniKeys / 7 + 1));
}
BENCHMARK(BM_IniLookup100kKeys)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
