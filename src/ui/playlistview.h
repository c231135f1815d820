#pragma once
// The state of the search window's playlist views: the list of an online source's playlists,
// or one playlist opened as a shopping list (each song: the DJ has it, Telegram has it, or it is
// missing). While a view is open the search box no longer searches the library; leaving it
// returns to the search the DJ had typed.
#include <QString>

namespace velmora::ui {

class PlaylistView {
public:
    enum class Kind { None, Playlists, List };

    bool is_open() const { return m_kind != Kind::None; }
    bool is_shopping_list() const { return m_kind == Kind::List; }

    // Opens a view over the search the DJ had typed (return_query), which leaving it restores.
    void open(Kind kind, const QString &return_query) {
        m_kind = kind;
        m_return_query = return_query;
    }
    const QString &return_query() const { return m_return_query; }

    // The view's own status line; empty: the window's usual one.
    const QString &status() const { return m_status; }
    void set_status(const QString &text) { m_status = text; }

    // Closes the view; the return query is kept for the window to restore.
    void close() {
        m_kind = Kind::None;
        m_status.clear();
    }

private:
    Kind m_kind = Kind::None;
    QString m_return_query;
    QString m_status;
};

} // namespace velmora::ui
