#pragma once
// The state of a whole-list download from Telegram: the question before it, the songs still to
// come, the one downloading now and the counts shown as "(3/10)".
#include "library/track.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::ui {

class BulkDownload {
public:
    using TrackList = QList<library::TrackPtr>;

    // ---- the question before a bulk download (it owns the status line while open)
    void ask(const TrackList &songs, const QString &question) {
        m_asked = songs;
        m_question = question;
    }
    bool asking() const { return m_asked.has_value(); }
    const QString &question() const { return m_question; }
    // Ends the question; the songs it was about.
    TrackList take_answer() {
        TrackList songs = m_asked.value_or(TrackList());
        m_asked.reset();
        return songs;
    }

    // ---- the download
    // Starts over with the songs, the first one downloading.
    void begin(const TrackList &songs) {
        m_queue = songs;
        m_total = int(songs.size());
        m_done = m_failed = 0;
        m_current = m_queue.isEmpty() ? nullptr : m_queue.takeFirst();
    }
    bool running() const { return bool(m_current); }
    const library::TrackPtr &current() const { return m_current; }
    // True when the Telegram post (chat, message) is the song downloading now.
    bool is_current(qint64 chat, qint64 message) const {
        return m_current && message != 0 && m_current->tg_chat == chat && m_current->tg_msg == message;
    }
    // "(3/10) ": the place of the song downloading now; empty while none runs.
    QString progress() const {
        if (!m_current)
            return {};
        return QStringLiteral("(%1/%2) ").arg(m_done + m_failed + 1).arg(m_total);
    }
    // Counts the song downloading now as arrived or failed and moves on to the next one.
    void finish_current(bool ok) {
        if (!m_current)
            return;
        ++(ok ? m_done : m_failed);
        m_current = m_queue.isEmpty() ? nullptr : m_queue.takeFirst();
    }
    // Leaves the song out (it was downloading already): it no longer counts in the total.
    void skip_current() {
        if (!m_current)
            return;
        --m_total;
        m_current = m_queue.isEmpty() ? nullptr : m_queue.takeFirst();
    }
    // Stops the batch: the songs not started are dropped. The songs left undone.
    int cancel() {
        const int left = int(m_queue.size()) + (m_current ? 1 : 0);
        m_queue.clear();
        m_current = nullptr;
        return left;
    }
    int done() const { return m_done; }
    int failed() const { return m_failed; }
    int total() const { return m_total; }
    // The batch's final message was shown: nothing is left to report.
    void reported() { m_total = 0; }
    // The DJ's one answer for the batch's songs with Hebrew; none when not asked.
    std::optional<bool> hebrew;

private:
    std::optional<TrackList> m_asked;
    QString m_question;
    TrackList m_queue;
    library::TrackPtr m_current;
    int m_total = 0, m_done = 0, m_failed = 0;
};

} // namespace velmora::ui
