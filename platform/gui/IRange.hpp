#pragma once

// A closed range of integers, low to high.
struct IRange
{
    long low = 0;
    long high = 0;
    bool operator==(const IRange&) const = default;
};
