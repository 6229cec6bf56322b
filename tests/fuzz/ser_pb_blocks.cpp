// The block receiver against a hostile far end on a line on virtual time: a
// mutation loop (ser_pb_script) that writes the script of one block per
// iteration and judges the receiver exactly against the reader of one
// character at a time fed the times at which the receiving thread could
// first see each character (fixtures::readerVerdict): the verdict, the
// bytes stored, every answer and its virtual time. Nothing of the machine
// enters: the same seed gives the same outcome in every run on any load.
//
// The program links one receiver, named by KT_SER_PB_RECEIVER: the editor's
// (fuzz_ser_pb), or a copy of its source with a fault planted
// (fuzz_ser_pb_plant_<name>, made by the build); --reader runs the plain
// reader (ser_pb_reader) in its place, judged alike, on scripts without
// hold-ups, its answers in its pauses taken at their ends.
//
//   fuzz_ser_pb [--iterations N | --seconds S] [--seed S] [--reader]
//               [--expect-finding] [--findings DIR]
//   fuzz_ser_pb --replay DIR
// prints the blocks run, their rate and the findings; the exit code is 1 on
// a finding, or, with --expect-finding, 0 at the first finding and 1 when
// none came. A finding is its seed and iteration number: as a file "seed
// number" in DIR it is replayed by --replay DIR.
#include "fuzz/ser_pb_common.hpp"
#include "fuzz/ser_pb_options.hpp"
#include "fuzz/ser_pb_reader.hpp"
#include "fuzz/ser_pb_script.hpp"

#include "fixtures/LineReader.hpp"

#include <model/BlockReceiver.hpp>
#include <model/BlockReport.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <tuple>
#include <unistd.h>

namespace
{

using namespace serpb;
using fixtures::BlockVerdict;
using fixtures::LineScript;

bool receive(BlockLine& line, unsigned char* buffer, unsigned short* length,
             unsigned short expected)
{
    BlockReport report;
    BlockReceiver r(line, buffer, *length, expected, report);
    if (!r.run())
        return false;
    *length = r.stored();
    return true;
}

// The script with the far end's answer sent on its own, from where the
// reader answered STX: the same arrivals for a receiver that answers later.
LineScript unanswered(LineScript s, const BlockVerdict& reader)
{
    for (const fixtures::VirtualLine::Byte& a : reader.answers)
        if (a.byte == DLE)
        {
            for (const LineScript::Piece& p : s.answer)
                s.sent.push_back({a.at + p.at, p.bytes});
            break;
        }
    s.answer.clear();
    return s;
}

// The reader's answers that fall in a pause of the plain reader, at its end.
BlockVerdict inPauses(BlockVerdict v, const std::vector<Pause>& pauses)
{
    for (fixtures::VirtualLine::Byte& a : v.answers)
        for (const Pause& p : pauses)
            if (p.from < a.at && a.at < p.to)
                a.at = p.to;
    return v;
}

// The differences of the receiver from the reader; empty when none.
std::string judge(const Block& b, bool plain)
{
    const BlockVerdict reader = fixtures::readerVerdict(b.script, b.capacity, b.expected);
    if (!plain)
        return fixtures::differences(
            fixtures::receiverVerdict(b.script, b.capacity,
                                      [&](BlockLine& l, unsigned char* buffer, unsigned short* n)
                                      { return receive(l, buffer, n, b.expected); }),
            reader);
    const LineScript s = unanswered(b.script, reader);
    std::vector<Pause> pauses;
    const BlockVerdict got = fixtures::receiverVerdict(
        s, b.capacity,
        [&](fixtures::VirtualLine& l, unsigned char* buffer, unsigned short* n)
        { return plainReader(l, buffer, n, b.expected, pauses); });
    return fixtures::differences(
        got, inPauses(fixtures::readerVerdict(s, b.capacity, b.expected), pauses));
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv, 10000);
    // The receiver reports its failures on standard output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    const std::vector<std::pair<unsigned, long>> fixed =
        o.replay.empty() ? std::vector<std::pair<unsigned, long>>{} : regressions(o.replay);
    const auto began = std::chrono::steady_clock::now();
    const auto deadline = began + std::chrono::seconds(std::max(0L, o.seconds));
    const char* const who = o.reader ? "the plain reader" : KT_SER_PB_RECEIVER;
    long done = 0, found = 0, first = -1;
    for (long k = 0;; ++k)
    {
        unsigned seed = o.seed;
        long n = k;
        if (!o.replay.empty())
        {
            if (k >= long(fixed.size()))
                break;
            std::tie(seed, n) = fixed[std::size_t(k)];
        }
        else if (o.iterations >= 0 ? k >= o.iterations
                                   : std::chrono::steady_clock::now() >= deadline)
            break;
        const Block b = block(seed, n, !o.reader);
        std::string what;
        try
        {
            what = judge(b, o.reader);
        }
        catch (const std::exception& e)
        {
            what = e.what();
        }
        ++done;
        if (what.empty())
            continue;
        if (found++ == 0)
            first = n;
        std::fprintf(stderr, "ser_pb: finding in iteration %ld of seed %u (%s): %s[%s]\n", n, seed,
                     b.name.c_str(), what.c_str(), who);
        if (!o.findings.empty())
            std::ofstream(o.findings + "/" + std::to_string(seed) + "-" + std::to_string(n))
                << seed << " " << n << "\n";
        if (o.expectFinding)
            break;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::fprintf(stderr, "ser_pb: %ld blocks in %.1f s (%.0f a second), %ld findings: %s\n", done,
                 seconds, seconds > 0 ? double(done) / seconds : 0.0, found, who);
    if (o.expectFinding)
    {
        std::fprintf(stderr, "ser_pb: %s: %s\n", who,
                     found ? ("found in iteration " + std::to_string(first)).c_str() : "not found");
        return found ? 0 : 1;
    }
    return found ? 1 : 0;
}
