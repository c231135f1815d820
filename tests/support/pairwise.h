#pragma once
// A covering array of strength two for sweeps over many dimensions: rows of value indexes, one per
// dimension, such that every value of each dimension meets every value of each other dimension in
// at least one row. Far fewer rows than all combinations (a dimension of 9 values beside one of 6
// needs 54, and rarely more however many dimensions of fewer values join them), and the same rows
// on every run and machine for the same sizes.
#include <vector>

namespace velmora::test {

// The rows for dimensions of these sizes (each at least 1): row[d] is the index of dimension d's
// value. Greedy: each row starts from the first pair not yet covered and takes, dimension by
// dimension from the largest, the value that covers the most pairs still missing.
std::vector<std::vector<int>> pairwise(const std::vector<int> &sizes);

// A pair of values of two dimensions (dim_a < dim_b).
struct ValuePair {
    int dim_a = 0, value_a = 0, dim_b = 0, value_b = 0;
    bool operator==(const ValuePair &) const = default;
};
// The pairs of values no row holds together: none for a covering array.
std::vector<ValuePair> pairs_missing(const std::vector<int> &sizes, const std::vector<std::vector<int>> &rows);

} // namespace velmora::test
