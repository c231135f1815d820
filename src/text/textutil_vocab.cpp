// Word directions learned from the library, and the orientation of tags against the file name.
#include "text/textutil.h"
#include "text/textutil_p.h"

#include <QSet>
#include <QVarLengthArray>
#include <atomic>

namespace velmora::text {

using namespace detail;

namespace {

// Published whole, never changed afterwards; readers take one map per scoring call.
std::atomic<std::shared_ptr<const Vocab>> g_vocab{std::make_shared<const Vocab>()};
thread_local bool t_no_vocab = false;

void publish(Vocab &&v) { g_vocab.store(std::make_shared<const Vocab>(std::move(v))); }

// Records the words of one part of a name, in reading order.
void add(QStringView seg, bool back, Vocab &tally) {
    for_each_hebrew_word(seg, [&](QStringView w) {
        std::u16string word(view(w));
        if (back)
            std::reverse(word.begin(), word.end());
        ++tally[std::move(word)];
    });
}

void learn_pass(const QStringList &names) {
    Vocab tally;
    std::vector<int> diffs;
    for (const QString &name : names) {
        const QList<QStringView> chunks = split_parts(name);
        QVarLengthArray<QStringView, 8> parts;
        for (qsizetype i = 0; i < chunks.size(); i += 2)
            parts.append(chunks[i]);
        diffs.clear();
        bool pos = false, neg = false;
        int sum = 0;
        for (QStringView part : parts) {
            const Evidence e = score(part);
            const int d = e.backwards - e.normal;
            diffs.push_back(d);
            pos = pos || d > 0;
            neg = neg || d < 0;
            sum += d;
        }
        if (pos && neg) {
            // Parts in both directions: only the clear ones teach.
            for (qsizetype i = 0; i < parts.size(); ++i) {
                const int d = diffs[size_t(i)];
                if (d >= 2 || d <= -2)
                    add(parts[i], d > 0, tally);
            }
        } else if (sum >= 2 || sum <= -2) {
            for (QStringView part : parts)
                add(part, sum > 0, tally);
        }
    }
    publish(std::move(tally));
}

} // namespace

namespace detail {
std::shared_ptr<const Vocab> vocab_for_scoring() {
    if (t_no_vocab)
        return nullptr;
    return g_vocab.load();
}
} // namespace detail

VocabScope::VocabScope() : m_saved(t_no_vocab) { t_no_vocab = true; }
VocabScope::~VocabScope() { t_no_vocab = m_saved; }
VocabScope without_vocab() { return VocabScope(); }

int vocab_count(const QString &word) {
    const auto v = g_vocab.load();
    const auto it = v->find(view(word));
    return it == v->end() ? 0 : it->second;
}

void learn_vocab(const QStringList &texts) {
    publish({});
    QStringList names;
    for (const QString &t : texts)
        if (!t.isEmpty() && has_hebrew(t))
            names.append(strip_marks(t));
    learn_pass(names);
    learn_pass(names);
}

QString orient_like(const QString &raw, const QString &ref) {
    const QString repaired = fix_visual(raw);
    if (repaired.isEmpty() || ref.isEmpty() || !has_hebrew(repaired))
        return repaired;
    const Evidence ref_ev = score(ref);
    if (ref_ev.normal - ref_ev.backwards < 2)
        return repaired;

    // Words are compared as views into the search forms: no string per word.
    const QString ref_norm = normalize(ref);
    const QList<QStringView> ref_words = QStringView(ref_norm).split(u' ', Qt::SkipEmptyParts);
    QSet<QStringView> words(ref_words.cbegin(), ref_words.cend());
    QSet<std::pair<QStringView, QStringView>> pairs;
    for (qsizetype i = 0; i + 1 < ref_words.size(); ++i)
        pairs.insert({ref_words[i], ref_words[i + 1]});

    auto fit = [&](const QString &cand) {
        const QString norm = normalize(cand);
        const QList<QStringView> w = QStringView(norm).split(u' ', Qt::SkipEmptyParts);
        int s = 0;
        for (qsizetype i = 0; i < w.size(); ++i) {
            if (words.contains(w[i]))
                s += 1;
            if (i + 1 < w.size() && pairs.contains({w[i], w[i + 1]}))
                s += 2;
        }
        return s;
    };
    auto partwise = [](const QString &text) {
        QString out;
        const QList<QStringView> chunks = split_parts(text);
        for (qsizetype i = 0; i < chunks.size(); ++i)
            out += (i % 2 == 0 && has_hebrew(chunks[i])) ? reverse_visual(chunks[i]) : chunks[i].toString();
        return out;
    };

    // The first candidate of the highest fit wins. When nothing was repaired, the turned forms of
    // the repaired text are those of the plain one, already in the list.
    const QString plain = trimmed_space(strip_marks(raw));
    QVarLengthArray<QString, 6> candidates{repaired, plain, reverse_visual(plain), partwise(plain)};
    if (repaired != plain) {
        candidates.append(reverse_visual(repaired));
        candidates.append(partwise(repaired));
    }
    qsizetype best = 0;
    int best_score = fit(candidates[0]);
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        // A text met before cannot do better than it did then.
        bool seen = false;
        for (qsizetype j = 0; j < i && !seen; ++j)
            seen = candidates[j] == candidates[i];
        if (seen)
            continue;
        const int s = fit(candidates[i]);
        if (s > best_score) {
            best_score = s;
            best = i;
        }
    }
    return candidates[best];
}

} // namespace velmora::text
