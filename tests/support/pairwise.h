#pragma once
// A covering array of strength two for sweeps over many dimensions: rows of value indexes, one per
// dimension, such that every value of each dimension meets every value of each other dimension in
// at least one row. Far fewer rows than all combinations (a dimension of 9 values beside one of 6
// needs 54, and rarely more however many dimensions of fewer values join them), and the same rows
// on every run and machine for the same sizes.
//
// Rules may narrow the rows: dimensions that take their values together, as one of a few listed
// combinations (the desktops a sweep starts, each paid for once however many rows use it), and
// combinations no row may hold (a compositing manager on a server without Composite). A pair no
// row may hold is not asked for.
#include <functional>
#include <vector>

namespace velmora::test {

struct PairwiseRules {
    // Dimensions whose values come together, as one of `combinations` (each lists the values of
    // `dims` in their order). A dimension is in one such group at most.
    struct Joint {
        std::vector<int> dims;
        std::vector<std::vector<int>> combinations;
    };
    std::vector<Joint> joints;
    // False for a row that may not stand; it is asked of rows not yet filled in as well (-1 for a
    // dimension without its value yet) and must say false only for values chosen that clash.
    std::function<bool(const std::vector<int> &row)> allowed;
};

// The rows for dimensions of these sizes (each at least 1): row[d] is the index of dimension d's
// value. Greedy: each row starts from the first pair not yet covered and takes, dimension by
// dimension from the largest (a joint group as one dimension of its combinations), the value
// that covers the most pairs still missing.
std::vector<std::vector<int>> pairwise(const std::vector<int> &sizes, const PairwiseRules &rules = {});

// A pair of values of two dimensions (dim_a < dim_b).
struct ValuePair {
    int dim_a = 0, value_a = 0, dim_b = 0, value_b = 0;
    bool operator==(const ValuePair &) const = default;
};
// The pairs of values no row holds together though the rules allow one to: none for a covering
// array.
std::vector<ValuePair> pairs_missing(const std::vector<int> &sizes, const std::vector<std::vector<int>> &rows,
                                     const PairwiseRules &rules = {});

} // namespace velmora::test
