// The worker list: order, replacement in place, removal at either end.
#include <plinth/llist.hpp>

#include <gtest/gtest.h>
#include <vector>

namespace
{

// Walks the list from nextId(0), which yields the first id, until nextId returns 0, collecting ids
// in list order.
std::vector<uintptr_t> ids(const LList& l)
{
    std::vector<uintptr_t> out;
    for (uintptr_t id = l.nextId(0); id != 0; id = l.nextId(id))
        out.push_back(id);
    return out;
}

// Used only for their distinct addresses as stored elements.
int a, b, c;

} // namespace

TEST(LList, EmptyListHasNoEntries)
{
    LList l;
    EXPECT_EQ(l.firstId(), 0u);
    EXPECT_EQ(l.nextId(0), 0u);
    EXPECT_EQ(l.element(1), nullptr);
    l.del(1); // unknown id: nothing happens
    EXPECT_EQ(l.firstId(), 0u);
}

TEST(LList, AddRemoveAndReplace)
{
    LList l;
    // add returns the list, so calls chain. Adding id 7 again later replaces its element without
    // adding a second entry.
    l.add(5, &a).add(7, &b);
    l.del(5);
    EXPECT_EQ(l.nextId(0), 7u);
    EXPECT_EQ(l.nextId(7), 0u);
    EXPECT_EQ(l.element(9), nullptr);
    l.add(7, &c);
    EXPECT_EQ(ids(l), std::vector<uintptr_t>{7});
    EXPECT_EQ(l.element(7), &c);
}

TEST(LList, KeepsOrderThroughRemovalsAnywhere)
{
    LList l;
    for (uintptr_t id : {1, 2, 3, 4, 5})
        l.add(id, reinterpret_cast<void*>(id * 10));
    l.add(3, &a); // keeps its place
    EXPECT_EQ(ids(l), (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(l.element(3), &a);
    l.del(3).del(1).del(5);
    EXPECT_EQ(ids(l), (std::vector<uintptr_t>{2, 4}));
    // nextId gives 0 for a removed id, just as it does after the last id.
    EXPECT_EQ(l.nextId(3), 0u); // removed id
    l.add(6, &b);
    EXPECT_EQ(ids(l), (std::vector<uintptr_t>{2, 4, 6}));
    std::vector<void*> all{&c};
    l.elements(all); // appended, in order
    EXPECT_EQ(all, (std::vector<void*>{&c, reinterpret_cast<void*>(20), reinterpret_cast<void*>(40),
                                       &b}));
    EXPECT_EQ(l.size(), 3u);
    l.del(2).del(4).del(6);
    // Once every id is deleted the list is empty, and a later add starts a new order.
    EXPECT_EQ(l.firstId(), 0u);
    EXPECT_EQ(l.size(), 0u);
    l.add(8, &c);
    EXPECT_EQ(ids(l), std::vector<uintptr_t>{8});
}

TEST(LList, ManyEntriesKeepTheirOrderAndElements)
{
    LList l;
    for (uintptr_t id = 1; id <= 5000; ++id)
        l.add(id, reinterpret_cast<void*>(id * 2));
    // Deletes the 2500 odd ids, leaving the even ones in insertion order.
    for (uintptr_t id = 1; id <= 5000; id += 2)
        l.del(id);
    l.add(1, &a).add(4, &b); // 1 is new again, at the end; 4 keeps its place
    std::vector<uintptr_t> want;
    for (uintptr_t id = 2; id <= 5000; id += 2)
        want.push_back(id);
    want.push_back(1);
    EXPECT_EQ(ids(l), want);
    EXPECT_EQ(l.size(), want.size());
    EXPECT_EQ(l.element(4), &b);
    EXPECT_EQ(l.element(5000), reinterpret_cast<void*>(10000));
    EXPECT_EQ(l.element(3), nullptr);
    // nextId follows list order, so 5000 leads to the re-added 1, whose successor is 0.
    EXPECT_EQ(l.nextId(4998), 5000u);
    EXPECT_EQ(l.nextId(5000), 1u);
    EXPECT_EQ(l.nextId(1), 0u);
}
