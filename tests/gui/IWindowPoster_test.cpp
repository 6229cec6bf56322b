/*
 * Tests IWindowPoster, whose Poster handle may be called from any thread. Closures run on the
 * thread that owns the poster, in the order they were posted, and only when its event loop gets to
 * them. Closures still pending when the poster is destroyed are dropped, and a Poster that
 * outlives it can still be called. drain() runs the pending closures at once.
 */
#include <gui/IWindowPoster.hpp>

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{

TEST(IWindowPoster, ClosuresFromAnotherThreadRunInOrderOnTheWindowThread)
{
    IWindowPoster poster;
    IWindowPoster::Poster post = poster.poster();
    const std::thread::id windowThread = std::this_thread::get_id();
    std::vector<int> order;
    bool allOnWindowThread = true;

    // The worker only posts. Joining it before the checks guarantees that all 100 closures are
    // queued and none has run yet.
    std::jthread worker(
        [&]
        {
            for (int i = 0; i < 100; ++i)
                post(
                    [&, i]
                    {
                        // order is touched only by closures running on this thread, so it needs no
                        // lock.
                        order.push_back(i);
                        allOnWindowThread =
                            allOnWindowThread && std::this_thread::get_id() == windowThread;
                    });
        });
    worker.join();
    EXPECT_TRUE(order.empty()); // nothing runs before the window thread turns to them
    // QTRY_COMPARE_WITH_TIMEOUT keeps processing events until all 100 closures have run, giving up
    // after 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), std::size_t(100), 10000);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnWindowThread);
}

TEST(IWindowPoster, PendingClosuresAreDroppedWithThePoster)
{
    int ran = 0;
    IWindowPoster::Poster post;
    {
        IWindowPoster poster;
        post = poster.poster();
        post([&] { ++ran; });
        poster.post([&] { ++ran; });
    }
    // A Poster copied out of a destroyed poster can still be called, and the closure never runs.
    post([&] { ++ran; }); // the poster is gone: harmless
    // Events are processed and waited on, so any closure that survived would have had a chance to
    // run and be counted.
    QCoreApplication::processEvents();
    QTest::qWait(10);
    EXPECT_EQ(ran, 0);
}

TEST(IWindowPoster, DrainRunsWhatIsPending)
{
    IWindowPoster poster;
    int ran = 0;
    poster.post([&] { ++ran; });
    poster.post([&] { ++ran; });
    poster.drain();
    EXPECT_EQ(ran, 2);
}

} // namespace
