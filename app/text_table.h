#pragma once
// A subsystem's user texts: one constexpr table of rows, one row per value of its
// id enumeration, in the enumeration's order, each row naming its id. The
// lookup is the row at the id's value; the table's order is checked where it is
// defined:
//   static_assert(app::RowsFollowIds(kMessages, Id::Last));
#include <cassert>
#include <cstddef>

namespace coupilo::app {

// True when row i has the id of value i, and the last row has `lastId`.
template <typename Row, std::size_t N, typename Id>
constexpr bool RowsFollowIds(const Row (&rows)[N], Id lastId) {
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(rows[i].id) != i) {
            return false;
        }
    }
    return static_cast<std::size_t>(lastId) + 1 == N;
}

// The row of `id`; an id outside the enumeration is a programming error.
template <typename Row, std::size_t N, typename Id>
constexpr const Row& RowOf(const Row (&rows)[N], Id id) {
    const auto index = static_cast<std::size_t>(id);
    assert(index < N);
    return rows[index < N ? index : 0];
}

}  // namespace coupilo::app
