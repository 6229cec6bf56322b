// The block receiver on a line on virtual time, judged exactly against the
// reader of one character at a time fed the same times.
#include <model/BlockReceiver.hpp>
#include <model/BlockReport.hpp>

#include "fixtures/LineReader.hpp"
#include "fixtures/SimController.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
using fixtures::LineScript;
using fixtures::SimController;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr unsigned char STX = 0x02;

bool receive(BlockLine& line, unsigned char* buffer, unsigned short* length, unsigned short number)
{
    BlockReport report;
    BlockReceiver r(line, buffer, *length, number, report);
    if (!r.run())
        return false;
    *length = r.stored();
    return true;
}

std::string frameOf(unsigned short number, std::size_t bytes = 256)
{
    std::vector<unsigned char> data(bytes);
    std::iota(data.begin(), data.end(), static_cast<unsigned char>(number * 7));
    return SimController::frame(data.data(), data.size(), static_cast<uint16_t>(bytes), number,
                                SimController::crc(data.data(), data.size()));
}

std::string judge(const LineScript& s, unsigned short capacity = 256, unsigned short number = 3)
{
    const auto reader = fixtures::readerVerdict(s, capacity, number);
    const auto got =
        fixtures::receiverVerdict(s, capacity,
                                  [&](BlockLine& l, unsigned char* b, unsigned short* n)
                                  { return receive(l, b, n, number); });
    return fixtures::differences(got, reader);
}

TEST(BlockReceiver, WholeFrameAtOnce)
{
    LineScript s;
    s.sent = {{milliseconds(5), std::string(1, STX)}};
    s.answer = {{milliseconds(1), frameOf(3)}};
    EXPECT_EQ(judge(s), "");
}

TEST(BlockReceiver, SweepOfGaps)
{
    int cases = 0;
    for (int gap = 100; gap < 4800; gap += 37)
        for (int pieces : {1, 3, 12})
        {
            LineScript s;
            s.sent = {{milliseconds(gap), std::string(1, STX)}};
            const std::string f = frameOf(3);
            const std::size_t step = f.size() / pieces + 1;
            for (std::size_t at = 0, k = 0; at < f.size(); at += step, ++k)
                s.answer.push_back(
                    {milliseconds(gap / 7) * static_cast<int>(k + 1) + microseconds(k * 13),
                     f.substr(at, step)});
            s.holds = {{milliseconds(gap / 2), milliseconds(gap / 2 + 60)}};
            s.signals = {milliseconds(gap / 3)};
            ++cases;
            EXPECT_EQ(judge(s), "") << "gap " << gap << " pieces " << pieces;
        }
    EXPECT_GT(cases, 100);
}
} // namespace
