// The one function the plugin shows, as the host program calls it.
#pragma once

#include <cstddef>

extern "C" {
// One headless pick of row `row` of the products in the SQLite file
// `database`: 0 and the row's code and name (tab between) in `out`, or 1
// and what went wrong.
using PickFunction = int (*)(const char* database, int row, char* out, std::size_t size);
}

inline constexpr const char* kPickEntry = "pik_plugin_pick";
