// Throughput of the hash codes (RIPEMD-160) on 16 KiB texts.
#include <vrtools/hashcode.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace
{

std::string text16k()
{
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
        benchmark::DoNotOptimize(code);
        benchmark::ClobberMemory();
    }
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
        benchmark::DoNotOptimize(get_chr_hashcode(text.c_str(), buffer));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ChrHashcode16k);

} // namespace

BENCHMARK_MAIN();
