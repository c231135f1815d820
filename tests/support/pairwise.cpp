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
    // A pair no row will hold: asked for no more.
    void give_up(const ValuePair &p) {
        std::vector<bool> &f = flags(p.dim_a, p.dim_b);
        const std::size_t i =
            std::size_t(p.value_a) * std::size_t(m_sizes[std::size_t(p.dim_b)]) + std::size_t(p.value_b);
        if (!f[i]) {
            f[i] = true;
            --m_missing;
        }
    }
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

// What is chosen at once when a row is filled in: one dimension's value, or a joint group's
// combination.
struct Unit {
    std::vector<int> dims;
    std::vector<std::vector<int>> choices; // values of dims
};

std::vector<Unit> units_of(const std::vector<int> &sizes, const PairwiseRules &rules) {
    std::vector<int> joint_of(sizes.size(), -1);
    for (std::size_t j = 0; j < rules.joints.size(); ++j)
        for (int d : rules.joints[j].dims)
            joint_of[std::size_t(d)] = int(j);
    std::vector<Unit> units;
    std::vector<bool> joint_done(rules.joints.size(), false);
    for (int d = 0; d < int(sizes.size()); ++d) {
        const int j = joint_of[std::size_t(d)];
        if (j < 0) {
            Unit u{{d}, {}};
            for (int v = 0; v < sizes[std::size_t(d)]; ++v)
                u.choices.push_back({v});
            units.push_back(std::move(u));
        } else if (!joint_done[std::size_t(j)]) {
            joint_done[std::size_t(j)] = true;
            units.push_back({rules.joints[std::size_t(j)].dims, rules.joints[std::size_t(j)].combinations});
        }
    }
    return units;
}

// The choice sets every value it gives, and the values already in the row (or asked for) agree.
bool agrees(const Unit &u, const std::vector<int> &choice, const std::vector<int> &row) {
    for (std::size_t k = 0; k < u.dims.size(); ++k)
        if (const int have = row[std::size_t(u.dims[k])]; have >= 0 && have != choice[k])
            return false;
    return true;
}

void put(const Unit &u, const std::vector<int> &choice, std::vector<int> &row) {
    for (std::size_t k = 0; k < u.dims.size(); ++k)
        row[std::size_t(u.dims[k])] = choice[k];
}

int unit_of(const std::vector<Unit> &units, int dim) {
    for (std::size_t i = 0; i < units.size(); ++i)
        if (std::find(units[i].dims.begin(), units[i].dims.end(), dim) != units[i].dims.end())
            return int(i);
    return -1;
}

// Some row the rules allow holds the pair.
bool possible(const std::vector<Unit> &units, const PairwiseRules &rules, std::size_t n, const ValuePair &p) {
    std::vector<int> want(n, -1);
    want[std::size_t(p.dim_a)] = p.value_a;
    want[std::size_t(p.dim_b)] = p.value_b;
    const Unit &ua = units[std::size_t(unit_of(units, p.dim_a))];
    const Unit &ub = units[std::size_t(unit_of(units, p.dim_b))];
    const bool same = &ua == &ub;
    for (const std::vector<int> &ca : ua.choices) {
        if (!agrees(ua, ca, want))
            continue;
        std::vector<int> row(n, -1);
        put(ua, ca, row);
        if (same)
            return !rules.allowed || rules.allowed(row);
        for (const std::vector<int> &cb : ub.choices) {
            if (!agrees(ub, cb, want))
                continue;
            std::vector<int> both = row;
            put(ub, cb, both);
            if (!rules.allowed || rules.allowed(both))
                return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::vector<int>> pairwise(const std::vector<int> &sizes, const PairwiseRules &rules) {
    const int n = int(sizes.size());
    if (n == 0 || std::any_of(sizes.begin(), sizes.end(), [](int s) { return s < 1; }))
        return {};
    const std::vector<Unit> units = units_of(sizes, rules);
    if (n == 1 || units.size() == 1) {
        std::vector<std::vector<int>> rows;
        for (const std::vector<int> &c : units.front().choices) {
            std::vector<int> row(std::size_t(n), -1);
            put(units.front(), c, row);
            if (!rules.allowed || rules.allowed(row))
                rows.push_back(row);
        }
        return rows;
    }
    // The units with the most choices are filled first: their values are the hardest to bring
    // together.
    std::vector<int> order(units.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return units[std::size_t(x)].choices.size() > units[std::size_t(y)].choices.size();
    });

    Coverage coverage(sizes);
    // Pairs no row may hold count as held.
    const bool narrowed = rules.allowed || !rules.joints.empty();
    for (int a = 0; narrowed && a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int va = 0; va < sizes[std::size_t(a)]; ++va)
                for (int vb = 0; vb < sizes[std::size_t(b)]; ++vb)
                    if (!possible(units, rules, std::size_t(n), {a, va, b, vb}))
                        coverage.give_up({a, va, b, vb});
    std::vector<std::vector<int>> rows;
    // How often each choice was made: of choices that cover as much, the one made least keeps the
    // values' shares even where any value would do.
    std::vector<std::vector<int>> used(units.size());
    for (std::size_t u = 0; u < units.size(); ++u)
        used[u].assign(units[u].choices.size(), 0);
    while (coverage.missing() > 0) {
        std::vector<int> row(std::size_t(n), -1);
        const ValuePair seed = coverage.first_missing();
        std::vector<int> want(std::size_t(n), -1);
        want[std::size_t(seed.dim_a)] = seed.value_a;
        want[std::size_t(seed.dim_b)] = seed.value_b;
        // The seed's own dimensions first: a lone dimension takes its value at once, a joint group
        // the combination with it that covers the most.
        std::vector<int> visit;
        for (int d : {seed.dim_a, seed.dim_b}) {
            const int u = unit_of(units, d);
            if (units[std::size_t(u)].dims.size() == 1)
                row[std::size_t(d)] = want[std::size_t(d)];
            else if (std::find(visit.begin(), visit.end(), u) == visit.end())
                visit.push_back(u);
        }
        for (int u : order)
            if (std::find(visit.begin(), visit.end(), u) == visit.end())
                visit.push_back(u);
        std::vector<int> chosen(units.size(), -1);
        bool stuck = false;
        for (int ui : visit) {
            const Unit &u = units[std::size_t(ui)];
            if (u.dims.size() == 1 && row[std::size_t(u.dims[0])] >= 0) {
                chosen[std::size_t(ui)] = row[std::size_t(u.dims[0])];
                continue;
            }
            // The choice that covers the most missing pairs with the values chosen; on a tie, the
            // one with the most missing pairs left with the dimensions still open, then the one
            // made least, then the first.
            int best = -1;
            long best_now = -1, best_later = -1;
            for (int c = 0; c < int(u.choices.size()); ++c) {
                const std::vector<int> &choice = u.choices[std::size_t(c)];
                if (!agrees(u, choice, want) || !agrees(u, choice, row))
                    continue;
                std::vector<int> trial = row;
                put(u, choice, trial);
                if (rules.allowed && !rules.allowed(trial))
                    continue;
                long now = 0, later = 0;
                for (std::size_t k = 0; k < u.dims.size(); ++k) {
                    const int d = u.dims[k], v = choice[k];
                    for (int e = 0; e < n; ++e) {
                        if (e == d)
                            continue;
                        if (std::find(u.dims.begin(), u.dims.end(), e) != u.dims.end()) {
                            now += e > d && !coverage.covered(d, v, e, trial[std::size_t(e)]) ? 1 : 0;
                            continue;
                        }
                        if (row[std::size_t(e)] >= 0) {
                            now += coverage.covered(d, v, e, row[std::size_t(e)]) ? 0 : 1;
                            continue;
                        }
                        for (int w = 0; w < sizes[std::size_t(e)]; ++w)
                            later += coverage.covered(d, v, e, w) ? 0 : 1;
                    }
                }
                const bool fewer_uses =
                    best >= 0 && used[std::size_t(ui)][std::size_t(c)] < used[std::size_t(ui)][std::size_t(best)];
                if (best < 0 || now > best_now || (now == best_now && later > best_later) ||
                    (now == best_now && later == best_later && fewer_uses)) {
                    best = c;
                    best_now = now;
                    best_later = later;
                }
            }
            if (best < 0) {
                stuck = true;
                break;
            }
            put(u, u.choices[std::size_t(best)], row);
            chosen[std::size_t(ui)] = best;
        }
        if (stuck) { // no row the rules allow holds the seed with the rest: asked for no more
            coverage.give_up(seed);
            continue;
        }
        coverage.cover(row);
        for (std::size_t u = 0; u < units.size(); ++u)
            ++used[u][std::size_t(chosen[u])];
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ValuePair> pairs_missing(const std::vector<int> &sizes, const std::vector<std::vector<int>> &rows,
                                     const PairwiseRules &rules) {
    std::vector<ValuePair> out;
    const int n = int(sizes.size());
    const std::vector<Unit> units = units_of(sizes, rules);
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int va = 0; va < sizes[std::size_t(a)]; ++va)
                for (int vb = 0; vb < sizes[std::size_t(b)]; ++vb) {
                    const bool held = std::any_of(rows.begin(), rows.end(), [&](const std::vector<int> &r) {
                        return int(r.size()) == n && r[std::size_t(a)] == va && r[std::size_t(b)] == vb;
                    });
                    if (!held && possible(units, rules, std::size_t(n), {a, va, b, vb}))
                        out.push_back({a, va, b, vb});
                }
    return out;
}

} // namespace velmora::test
