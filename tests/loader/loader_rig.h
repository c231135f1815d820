#pragma once
// A deck loader over a real search window and settings file, a desktop layer that records what
// the pointer and the keys do (safe from the mouse thread), a screen reading that answers with
// looks the test chooses, and a drag whose answer the test chooses.
#include "core/djsoft.h"
#include "core/settings.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "platform/layer.h"
#include "ui/searchpopup.h"

#include <QMimeData>
#include <QDrag>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <deque>
#include <functional>
#include <mutex>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace velmora::loadertest {

using traktor_view::LookResult;

class TestDesk : public sysutil::Layer {
public:
    bool offers(std::string_view name) const override {
        if (name == "press_keys")
            return keys;
        return sysutil::offers_desktop(name);
    }
    QPoint cursor_pos() override {
        std::lock_guard l(m);
        return pointer;
    }
    void move_mouse(double x, double y) override {
        std::lock_guard l(m);
        if (fail_moves > 0) {
            --fail_moves;
            throw sysutil::PlatformError("pointer refused");
        }
        pointer = QPoint(int(x), int(y));
        events.push_back(QStringLiteral("%1 %2 %3").arg(held ? "drag" : "move").arg(pointer.x()).arg(pointer.y()));
    }
    void left_down() override {
        std::lock_guard l(m);
        held = true;
        events.push_back(QStringLiteral("down"));
    }
    void left_up() override {
        std::lock_guard l(m);
        held = false;
        ++ups;
        events.push_back(QStringLiteral("up"));
    }
    void click(double x, double y) override {
        {
            std::lock_guard l(m);
            pointer = QPoint(int(x), int(y));
            events.push_back(QStringLiteral("click %1 %2").arg(pointer.x()).arg(pointer.y()));
        }
        if (on_click)
            on_click(QPoint(int(x), int(y)));
    }
    QPoint drag_source(const QWidget *) override { return source; }
    std::optional<sysutil::Rect> traktor_window() override { return window; }
    std::optional<sysutil::Rect> visible_rect(const sysutil::Rect &r) override { return r; }
    double ui_scale(const sysutil::Rect &, double px) override { return px * scale; }
    std::optional<sysutil::Version> traktor_version() override { return version; }
    void press_keys(const QString &spec) override {
        {
            std::lock_guard l(m);
            events.push_back(QStringLiteral("key ") + spec);
        }
        if (on_key)
            on_key(spec);
    }
    bool paste_text(const QString &text) override {
        {
            std::lock_guard l(m);
            events.push_back(QStringLiteral("paste ") + text);
        }
        if (on_paste)
            on_paste(text);
        return true;
    }
    bool wait_modifiers_up(double) override { return true; }

    QStringList log() const {
        std::lock_guard l(m);
        return events;
    }
    void clear() {
        std::lock_guard l(m);
        events.clear();
    }
    bool released() const { return log().contains(QStringLiteral("up")); }
    int up_count() const {
        std::lock_guard l(m);
        return ups;
    }

    mutable std::mutex m;
    QStringList events;
    QPoint pointer{500, 500};
    bool held = false;
    int ups = 0;
    int fail_moves = 0;
    QPoint source{300, 700};
    std::optional<sysutil::Rect> window = sysutil::Rect{0, 0, 1440, 900};
    std::optional<sysutil::Version> version;
    double scale = 1.0;
    bool keys = true;
    std::function<void(const QString &)> on_key, on_paste;
    std::function<void(QPoint)> on_click;
};

class ScopedProgram {
public:
    explicit ScopedProgram(const djsoft::DJApp &app) : m_old(djsoft::current()) { djsoft::set_current(app); }
    ~ScopedProgram() { djsoft::set_current(m_old); }

private:
    const djsoft::DJApp &m_old;
};

inline LookResult look(std::initializer_list<std::pair<char, traktor_view::Point>> decks,
                       std::optional<traktor_view::Point> prep = std::nullopt,
                       traktor_view::Rect rect = {0, 0, 1440, 900}) {
    LookResult r;
    for (const auto &[l, p] : decks)
        r.decks.set(l, p);
    r.prep = prep;
    r.rect = rect;
    return r;
}

class LoaderRig {
public:
    LoaderRig() : settings(dir.filePath(QStringLiteral("settings.json"))), scoped(desk) {
        library.settings = &settings;
        popup = std::make_unique<ui::SearchPopup>(&library, nullptr, &settings);
        popup->resize(600, 400);
        popup->move(200, 300);
        ui::LoaderServices s;
        s.capture = [this]() -> std::optional<traktor_view::ScreenShot> {
            std::lock_guard l(m);
            ++captures;
            if (!capture_ok)
                return std::nullopt;
            if (on_capture)
                on_capture();
            return traktor_view::ScreenShot{QImage(8, 8, QImage::Format_RGB32), {0, 0, 1440, 900}, 1.25, 1.0};
        };
        s.analyze = [this](const traktor_view::ScreenShot &, bool) -> std::optional<LookResult> {
            if (screen)
                return screen();
            std::lock_guard l(m);
            if (looks.empty())
                return std::nullopt;
            std::optional<LookResult> r = looks.front();
            if (looks.size() > 1)
                looks.pop_front();
            return r;
        };
        s.forget_last_look = [this] { ++forgets; };
        s.count = [this](const QString &n) { counts.append(n); };
        s.deck_miss = [this](const ui::MissRecord &r) { misses.push_back(r); };
        s.serato_loaded_now = [this](const QStringList &) { return serato.empty() ? ui::SeratoDecks() : serato_next(); };
        s.serato_live_session = [this](const QStringList &) { return serato_live; };
        s.exec_drag = [this](QDrag *drag, Qt::DropActions allowed, Qt::DropAction) {
            drops.append(drag->mimeData()->urls());
            allowedActions = allowed;
            if (before_answer)
                before_answer();
            // The target answers when the pointer lets go, as a real drop does.
            if (wait_release) {
                const int before = desk.up_count();
                (void)QTest::qWaitFor([&] { return desk.up_count() > before; }, 3000);
            }
            return answer;
        };
        loader = std::make_unique<ui::DeckLoader>(popup.get(), &settings, s);
        QObject::connect(loader.get(), &ui::DeckLoader::message, [this](const QString &t) { messages.append(t); });
    }
    ~LoaderRig() {
        (void)QTest::qWaitFor([this] { return !loader || !loader->busy; }, 5000);
        loader.reset();
        popup.reset();
    }

    // Songs shown in the window's list (files need not exist); the first is the current row.
    ui::TrackList songs(const QStringList &names) {
        ui::TrackList list;
        for (const QString &n : names) {
            auto t = std::make_shared<library::Track>(dir.filePath(n + QStringLiteral(".mp3")));
            t->title = n;
            t->display = n;
            list.append(t);
        }
        popup->fill(list);
        popup->_select_row(0);
        return list;
    }
    void select_rows(const QList<int> &rows) {
        popup->table->clearSelection();
        popup->table->setSelectionMode(QAbstractItemView::MultiSelection);
        for (int r : rows)
            popup->table->selectRow(r);
        popup->table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    void set_looks(std::initializer_list<std::optional<LookResult>> l) {
        std::lock_guard lock(m);
        looks.assign(l.begin(), l.end());
    }
    // Waits until the load started by load() is over.
    bool finished() { return QTest::qWaitFor([this] { return !loader->busy; }, 5000); }
    ui::SeratoDecks serato_next() {
        ui::SeratoDecks d = serato.front();
        if (serato.size() > 1)
            serato.pop_front();
        return d;
    }
    QPoint last_drag_point() const {
        const QStringList l = desk.log();
        for (auto it = l.rbegin(); it != l.rend(); ++it)
            if (it->startsWith(QStringLiteral("drag "))) {
                const QStringList p = it->split(QLatin1Char(' '));
                return QPoint(p[1].toInt(), p[2].toInt());
            }
        return {};
    }

    std::mutex m;
    QTemporaryDir dir;
    settings::Settings settings;
    library::Library library;
    TestDesk desk;
    sysutil::ScopedLayer scoped;
    std::unique_ptr<ui::SearchPopup> popup;
    std::unique_ptr<ui::DeckLoader> loader;
    std::deque<std::optional<LookResult>> looks;
    std::function<std::optional<LookResult>()> screen;
    std::function<void()> on_capture, before_answer;
    bool capture_ok = true;
    int captures = 0;
    int forgets = 0;
    QStringList counts, messages;
    std::vector<ui::MissRecord> misses;
    std::deque<ui::SeratoDecks> serato;
    std::optional<QString> serato_live;
    Qt::DropAction answer = Qt::CopyAction;
    Qt::DropActions allowedActions;
    bool wait_release = true;
    QList<QList<QUrl>> drops;
};

} // namespace velmora::loadertest
