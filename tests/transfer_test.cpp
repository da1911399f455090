// The resume loop of scattered transfers over a scripted call: each row gives
// the pieces, what each call moves (or how it fails), and what the loop must
// hand to every call and report at the end.
#include "io/transfer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// One call of the script: bytes moved, or -1 with that errno.
struct Step {
    ssize_t result;
    int error = 0;
};

struct TransferCase {
    const char* name;
    std::vector<std::size_t> pieces;  // piece sizes
    std::vector<Step> steps;          // what the calls do, in order
    // What each call is handed: its pieces' sizes, after `moved` bytes.
    std::vector<std::vector<std::size_t>> handed;
    std::size_t moved;
    int error;
    bool complete;
};

void PrintTo(const TransferCase& c, std::ostream* out) {
    *out << c.name;
}

const TransferCase kCases[] = {
    {"all_at_once", {4, 10, 6}, {{20}}, {{4, 10, 6}}, 20, 0, true},
    {"short_inside_a_piece", {4, 10, 6}, {{7}, {13}}, {{4, 10, 6}, {7, 6}}, 20, 0, true},
    {"short_at_a_piece_boundary", {4, 10, 6}, {{14}, {6}}, {{4, 10, 6}, {6}}, 20, 0, true},
    {"one_byte_at_a_time", {2, 1}, {{1}, {1}, {1}}, {{2, 1}, {1, 1}, {1}}, 3, 0, true},
    {"empty_pieces_are_never_handed", {0, 3, 0, 0, 2, 0}, {{1}, {4}}, {{3, 2}, {2, 2}}, 5, 0, true},
    {"nothing_to_move", {0, 0}, {}, {}, 0, 0, true},
    {"interrupted_then_resumed",
     {5, 5},
     {{-1, EINTR}, {3}, {-1, EINTR}, {7}},
     {{5, 5}, {5, 5}, {2, 5}, {2, 5}},
     10,
     0,
     true},
    {"failure_keeps_what_moved", {5, 5}, {{6}, {-1, ENOSPC}}, {{5, 5}, {4}}, 6, ENOSPC, false},
    {"a_call_that_moves_nothing_ends_it", {8}, {{3}, {0}}, {{8}, {5}}, 3, 0, false},
    {"more_pieces_than_one_call_takes",
     std::vector<std::size_t>(70, 1),
     {{64}, {6}},
     {std::vector<std::size_t>(64, 1), std::vector<std::size_t>(6, 1)},
     70,
     0,
     true},
};

class Transfer : public testing::TestWithParam<TransferCase> {};

TEST_P(Transfer, ResumesWhereTheCallStopped) {
    const TransferCase& c = GetParam();
    // Piece k is filled with the byte k, so that what a call is handed shows
    // where in the list it begins.
    std::vector<std::vector<char>> storage;
    std::vector<iovec> pieces;
    for (std::size_t k = 0; k < c.pieces.size(); ++k) {
        storage.emplace_back(c.pieces[k], static_cast<char>('a' + k % 26));
        pieces.push_back({storage.back().data(), storage.back().size()});
    }
    std::string all;
    for (const auto& piece : storage) all.append(piece.begin(), piece.end());

    std::size_t call = 0;
    std::string received;  // the bytes the calls took, in order
    const platform::TransferResult result = platform::TransferAll(
        pieces, [&](const iovec* vec, int count, std::size_t moved) -> ssize_t {
            EXPECT_LT(call, c.steps.size()) << "more calls than the script has";
            if (call >= c.steps.size()) return 0;
            std::vector<std::size_t> sizes;
            std::string handed;
            for (int i = 0; i < count; ++i) {
                sizes.push_back(vec[i].iov_len);
                handed.append(static_cast<const char*>(vec[i].iov_base), vec[i].iov_len);
            }
            EXPECT_EQ(sizes, c.handed[call]) << "call " << call;
            EXPECT_EQ(moved, received.size()) << "call " << call;
            EXPECT_EQ(handed, all.substr(moved, handed.size())) << "call " << call;
            const Step step = c.steps[call++];
            if (step.result < 0) {
                errno = step.error;
                return -1;
            }
            received.append(handed, 0, static_cast<std::size_t>(step.result));
            return step.result;
        });
    EXPECT_EQ(call, c.steps.size());
    EXPECT_EQ(result.moved, c.moved);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.complete, c.complete);
    EXPECT_EQ(received, all.substr(0, c.moved));
}

INSTANTIATE_TEST_SUITE_P(TransferAll, Transfer, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
