// Checks after an automatic drop onto deck A or B: Serato's own record of its decks, or the drop
// action the DJ program answered.
#include "loader/deckloader.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "library/library.h"
#include "loader/loaderlog.h"

#include <QTimer>

namespace velmora::loader {

namespace {
// A load with no recorded source is counted under "x", as in load_ok_x.
QString v_of(const std::optional<QString> &via) { return via.value_or(QStringLiteral("x")); }
QString point_text(QPoint p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); }
} // namespace

// Reads Serato's record up to `tries` times, 700 ms apart, and reports a miss only after the last
// read. With tries = 3 the reads come at about 0, 700 and 1400 ms; a match ends the series early.
void DeckLoader::check_serato(int deck_, const QString &path, QPoint target_, const std::optional<QString> &via_,
                              int tries) {
    const QString letter = deck_letter(deck_);
    SeratoDecks decks;
    bool live = false;
    try {
        const QStringList dirs = m_services.serato_find_dirs(settings);
        decks = m_services.serato_loaded_now(dirs);
        // An empty deck map alone is ambiguous: nothing loaded yet, or no session at all. The
        // session is looked up only then, to tell the two apart.
        live = !decks.empty() || m_services.serato_live_session(dirs).has_value();
    } catch (...) {
        // A record that can't be read proves nothing about the drop, so neither a success nor a
        // miss is counted.
        log_failure("serato load check", std::current_exception());
        return;
    }
    if (!live)
        return;
    // The loader's decks count from 0 and Serato's from 1: deck 0 is looked up as 1, deck 1 as 2.
    const int number = deck_ == 1 ? 2 : 1;
    const auto it = decks.find(number);
    if (it != decks.end() && library::path_key(it->second.second) == library::path_key(path)) {
        count(QStringLiteral("load_ok_") + v_of(via_));
        qCInfo(lcLoader, "serato: deck %s has the song (Serato's live record)", qUtf8Printable(letter));
        return;
    }
    if (tries > 1) {
        // The arguments are captured by value because `state` may describe a later load by then.
        // With `this` as context, the timer does not fire once the loader is destroyed.
        QTimer::singleShot(700, this, [this, deck_, path, target_, via_, tries] {
            core::guard::call([&] { check_serato(deck_, path, target_, via_, tries - 1); });
        });
        return;
    }
    count(QStringLiteral("load_miss_") + v_of(via_) + QStringLiteral("_serato"));
    const QString record = it == decks.end() ? QStringLiteral("None")
                                             : QStringLiteral("(%1, %2)").arg(it->second.first).arg(it->second.second);
    qCWarning(lcLoader, "serato: deck %s did not get the drop at %s (target by %s; session says %s)",
              qUtf8Printable(letter), qUtf8Printable(point_text(target_)),
              qUtf8Printable(via_.value_or(QStringLiteral("None"))), qUtf8Printable(record));
    emit message(QStringLiteral("השיר לא נכנס לדק ") + core::djsoft::deck_name(deck_) +
                 QStringLiteral(". נסה לגרור אותו בעכבר."));
}

void DeckLoader::check_drop(Qt::DropAction result, int deck_, QPoint target_, const std::optional<QString> &via_) {
    const QString letter = deck_letter(deck_);
    const core::djsoft::DJApp &app = core::djsoft::current();
    // A link answer counts as loaded only in VirtualDJ; elsewhere it becomes the "list" miss
    // below. From a screen point, that is counted as load_miss_screen_list.
    if (result == Qt::CopyAction || (result == Qt::LinkAction && app == core::djsoft::VIRTUALDJ)) {
        count(QStringLiteral("load_ok_") + v_of(via_));
        return;
    }
    const QString reason = result == Qt::LinkAction ? QStringLiteral("list") : QStringLiteral("none");
    count(QStringLiteral("load_miss_") + v_of(via_) + QStringLiteral("_") + reason);
    qCWarning(lcLoader, "deck %s did not take the drop at %s (%s, target by %s)", qUtf8Printable(letter),
              qUtf8Printable(point_text(target_)), qUtf8Printable(action_name(result)),
              qUtf8Printable(via_.value_or(QStringLiteral("None"))));
    m_services.forget_last_look();
    _report_miss(letter, reason == QLatin1String("list") ? QStringLiteral("list") : QStringLiteral("refused"),
                 std::nullopt, via_);
    // The steps below correct what choose() relies on for Traktor alone: taught spots and rejected
    // look points.
    if (!(app == core::djsoft::TRAKTOR)) {
        emit message(QStringLiteral("השיר לא נכנס לדק ") + core::djsoft::deck_name(deck_) +
                     QStringLiteral(". נסה לגרור אותו בעכבר."));
        return;
    }
    if (via_ == QLatin1String("screen")) {
        // From now on choose() prefers a taught spot, if there is one, to the look's point for
        // this deck.
        bad_auto.insert(letter);
    } else if (via_ == QLatin1String("spot")) {
        // Both the session's copy and the stored one must go, since choose() falls back on the
        // stored spot when the session has none.
        session_spots.remove(letter);
        forget(letter, _rect());
    }
    // Lets choose() add its hint about teaching the deck by a manual drag again.
    asked.remove(letter);
    emit message(
        QStringLiteral("⚠️ השיר ") +
        (reason == QLatin1String("list") ? QStringLiteral("נפל על רשימה במקום על דק") : QStringLiteral("לא נכנס לדק")) +
        QStringLiteral(" ") + letter + QStringLiteral(": לא מצאתי נכון את הדק במסך. גרור פעם אחת את השיר בעכבר לדק ") +
        letter + QStringLiteral(", ואני אלמד את המקום (גם לפעם הבאה)."));
}

} // namespace velmora::loader
