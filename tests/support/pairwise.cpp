#include "pairwise.h"

#include <algorithm>
#include <numeric>

namespace velmora::test {

namespace {

// Which pairs of values the rows so far hold: one flag per pair of values of two dimensions.
class Coverage {
public:
    explicit Coverage(const std::vector<int> &sizes) : m_sizes(sizes), m_flags(sizes.size() * sizes.size()) {
        for (std::size_t a = 0; a < sizes.size(); ++a)
            for (std::size_t b = a + 1; b < sizes.size(); ++b) {
                flags(int(a), int(b)).assign(std::size_t(sizes[a]) * std::size_t(sizes[b]), false);
                m_missing += sizes[a] * sizes[b];
            }
    }
    bool covered(int a, int va, int b, int vb) const {
        if (a > b)
            std::swap(a, b), std::swap(va, vb);
        return m_flags[std::size_t(a) * m_sizes.size() + std::size_t(b)]
                      [std::size_t(va) * std::size_t(m_sizes[b]) + std::size_t(vb)];
    }
    void cover(const std::vector<int> &row) {
        for (std::size_t a = 0; a < row.size(); ++a)
            for (std::size_t b = a + 1; b < row.size(); ++b) {
                std::vector<bool> &f = flags(int(a), int(b));
                const std::size_t i = std::size_t(row[a]) * std::size_t(m_sizes[b]) + std::size_t(row[b]);
                if (!f[i]) {
                    f[i] = true;
                    --m_missing;
                }
            }
    }
    long missing() const { return m_missing; }
    // The first pair still missing, in the order of dimensions and values.
    ValuePair first_missing() const {
        const int n = int(m_sizes.size());
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                for (int va = 0; va < m_sizes[a]; ++va)
                    for (int vb = 0; vb < m_sizes[b]; ++vb)
                        if (!covered(a, va, b, vb))
                            return {a, va, b, vb};
        return {};
    }

private:
    std::vector<bool> &flags(int a, int b) { return m_flags[std::size_t(a) * m_sizes.size() + std::size_t(b)]; }

    std::vector<int> m_sizes;
    std::vector<std::vector<bool>> m_flags; // [a * n + b] for a < b
    long m_missing = 0;
};

} // namespace

std::vector<std::vector<int>> pairwise(const std::vector<int> &sizes) {
    const int n = int(sizes.size());
    if (n == 0 || std::any_of(sizes.begin(), sizes.end(), [](int s) { return s < 1; }))
        return {};
    if (n == 1) {
        std::vector<std::vector<int>> rows;
        for (int v = 0; v < sizes[0]; ++v)
            rows.push_back({v});
        return rows;
    }
    // The largest dimensions are filled first: their values are the hardest to bring together.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return sizes[x] > sizes[y]; });

    Coverage coverage(sizes);
    std::vector<std::vector<int>> rows;
    // How often each value was chosen: of values that cover as much, the one used least keeps the
    // values' shares even where any value would do.
    std::vector<std::vector<int>> used(static_cast<std::size_t>(n));
    for (int d = 0; d < n; ++d)
        used[std::size_t(d)].assign(std::size_t(sizes[d]), 0);
    while (coverage.missing() > 0) {
        std::vector<int> row(std::size_t(n), -1);
        const ValuePair seed = coverage.first_missing();
        row[std::size_t(seed.dim_a)] = seed.value_a;
        row[std::size_t(seed.dim_b)] = seed.value_b;
        for (int d : order) {
            if (row[std::size_t(d)] >= 0)
                continue;
            // The value that covers the most missing pairs with the values chosen; on a tie, the one
            // with the most missing pairs left with the dimensions still open, then the one used
            // least, then the first.
            int best = 0;
            long best_now = -1, best_later = -1;
            for (int v = 0; v < sizes[d]; ++v) {
                long now = 0, later = 0;
                for (int e = 0; e < n; ++e) {
                    if (e == d)
                        continue;
                    if (row[std::size_t(e)] >= 0) {
                        now += coverage.covered(d, v, e, row[std::size_t(e)]) ? 0 : 1;
                        continue;
                    }
                    for (int w = 0; w < sizes[e]; ++w)
                        later += coverage.covered(d, v, e, w) ? 0 : 1;
                }
                const bool fewer_uses = used[std::size_t(d)][std::size_t(v)] < used[std::size_t(d)][std::size_t(best)];
                if (now > best_now || (now == best_now && later > best_later) ||
                    (now == best_now && later == best_later && fewer_uses)) {
                    best = v;
                    best_now = now;
                    best_later = later;
                }
            }
            row[std::size_t(d)] = best;
        }
        coverage.cover(row);
        for (int d = 0; d < n; ++d)
            ++used[std::size_t(d)][std::size_t(row[std::size_t(d)])];
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ValuePair> pairs_missing(const std::vector<int> &sizes, const std::vector<std::vector<int>> &rows) {
    std::vector<ValuePair> out;
    const int n = int(sizes.size());
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int va = 0; va < sizes[a]; ++va)
                for (int vb = 0; vb < sizes[b]; ++vb) {
                    const bool held = std::any_of(rows.begin(), rows.end(), [&](const std::vector<int> &r) {
                        return int(r.size()) == n && r[std::size_t(a)] == va && r[std::size_t(b)] == vb;
                    });
                    if (!held)
                        out.push_back({a, va, b, vb});
                }
    return out;
}

} // namespace velmora::test
