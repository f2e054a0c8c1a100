// The bytes a program asks of operator new, counted, for a test program of
// its own that links tests/common/counting_heap.cpp (it replaces the global
// operator new and delete).
#pragma once

#include <cstddef>

namespace pik_test {

// Every byte asked for since the program started.
std::size_t AllocatedBytes();

}  // namespace pik_test
