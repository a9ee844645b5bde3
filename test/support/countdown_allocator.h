// A table allocator for the unit tests' static library that fails on
// request: the allocation after the next `left` ones answers null.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "resample/table_memory.h"

namespace test {

class CountdownAllocator {
public:
    CountdownAllocator() : previous_(SetTableAllocator(Allocate)) {}
    ~CountdownAllocator()
    {
        SetTableAllocator(previous_);
        Left() = -1;
    }
    CountdownAllocator(const CountdownAllocator &) = delete;
    CountdownAllocator &operator=(const CountdownAllocator &) = delete;

    /// -1: never fail.
    void FailAfter(int left) { Left() = left; }

private:
    static int &Left()
    {
        static int left = -1;
        return left;
    }
    static void *Allocate(size_t bytes)
    {
        if (Left() == 0)
            return nullptr;
        if (Left() > 0)
            --Left();
        return std::malloc(bytes);
    }
    TableAllocFn previous_;
};

}  // namespace test
