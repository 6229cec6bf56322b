// Tones: the sink, and the default sink on and off a terminal.
#include "fixtures/Lapse.hpp"
#include "fixtures/PtyPair.hpp"
#include "fixtures/StdoutCapture.hpp"
#include "fixtures/ToneRecorder.hpp"

#include <plinth/thread.hpp>
#include <plinth/tone.hpp>

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

TEST(Tones, BeepGoesToTheSinkAndTheDefaultSinkRingsOnlyATerminalWithoutWaiting)
{
    {
        fixtures::ToneRecorder tones;
        EXPECT_EQ(beep(440, 250), 0);
        EXPECT_EQ(_spawnl(0, "/bin/true", "true", nullptr), -1);
        EXPECT_EQ(tones.tones(),
                  (std::vector<fixtures::ToneRecorder::Tone>{{440, 250}, {1000, 500}}));
    }
    // Default sink with standard output and error off a terminal: no bytes, no wait.
    BeepSink old = set_beep_sink(nullptr);
    fixtures::StdoutCapture out(STDOUT_FILENO), err(STDERR_FILENO);
    const fixtures::Lapse t0;
    beep(1500, 5000);
    const auto took = t0.took();
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "");
    EXPECT_LT(took.unloaded, std::chrono::milliseconds(2000)) << took.elapsed.count() << " ms";

    // On a terminal it rings the bell and does not wait for the tone's length.
    fixtures::PtyPair term;
    const int fd = open(term.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const int savedErr2 = dup(2);
    dup2(fd, 2);
    close(fd);
    const fixtures::Lapse t1;
    beep(1000, 5000);
    const auto rang = t1.took();
    dup2(savedErr2, 2);
    close(savedErr2);
    EXPECT_EQ(term.read(std::chrono::milliseconds(2000), 1), "\a");
    EXPECT_LT(rang.unloaded, std::chrono::milliseconds(2500)) << rang.elapsed.count() << " ms";
    set_beep_sink(old);
}
