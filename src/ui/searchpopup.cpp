// The search window's construction: the frameless dark frame, its rows of controls, the result
// list with its delegates, and the connections to the handlers of every concern.
#include "ui/searchpopup.h"

#include "kit/editionflags.h"
#include "core/guard.h"
#include "core/settings.h"
#include "ui/delegates.h"
#include "ui/downloadfeedback.h"
#include "ui/hintline.h"
#include "ui/placement.h"
#include "ui/playlistside.h"
#include "ui/services.h"
#include "ui/songmenu.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora::ui {

// Built at the first call and shared from then on: callers get a reference to the one object, so a
// change made through it is seen by all of them.
PopupServices &services() {
    static PopupServices s;
    return s;
}

namespace {

// The parent owns the button. NoFocus keeps the keyboard focus where it was, so a click on a
// button does not take the typing away from the search box. An empty object name leaves the button
// unnamed, out of reach of style rules that select by name.
QPushButton *tool_button(const QString &text, const QString &object_name, const QString &tip, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    if (!object_name.isEmpty())
        b->setObjectName(object_name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(tip);
    return b;
}

// Plain text is set explicitly because QLabel otherwise guesses the format: a song title holding
// something like "<b>" would be read as markup and lose those characters.
QLabel *rtl_label(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setLayoutDirection(Qt::RightToLeft);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

SearchPopup::SearchPopup(library::Library *library_, search::Searcher *searcher_, core::settings::Settings *settings_,
                         TelegramLink *telegram_)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), m_library(library_),
      m_searcher(searcher_), m_settings(settings_), m_telegram(telegram_), m_late(std::make_unique<LateSearch>()) {
    // These two calls run before build(), while the widget pointers, m_side and m_song_menu are
    // still null. Whatever either function does on this path must not count on a widget being
    // there.
    set_last_loaded(nullptr);
    set_mode(Mode::Search);
    build();
}

// Defaulted here and not in the header because m_song_menu is a unique_ptr to SongMenu, which the
// header only forward-declares; deleting it needs the full type from ui/songmenu.h.
SearchPopup::~SearchPopup() = default;

// This and the three download handlers below keep nothing themselves; they pass their arguments on
// to m_downloads, which exists once build() has run.
bool SearchPopup::ask_hebrew(const QString &what) { return m_downloads->ask_hebrew(what); }

void SearchPopup::on_download_progress(const QString &name, int pct) { m_downloads->on_download_progress(name, pct); }

void SearchPopup::on_downloaded(const QString &path, qint64 chat, qint64 message) {
    m_downloads->on_downloaded(path, chat, message);
}

void SearchPopup::on_download_failed(const QString &msg, qint64 chat, qint64 message) {
    m_downloads->on_download_failed(msg, chat, message);
}

// There is no default label, so a compiler that checks enum switches can point out a mode added
// without a name. Search leaves the switch and shares the final return, which also gives "search"
// for a value outside the enum.
QString mode_name(Mode mode) {
    switch (mode) {
    case Mode::Star: return QStringLiteral("star");
    case Mode::World: return QStringLiteral("world");
    case Mode::Match: return QStringLiteral("match");
    case Mode::New: return QStringLiteral("new");
    case Mode::Search: break;
    }
    return QStringLiteral("search");
}

void SearchPopup::set_history(search::history::History *history) { m_history = history; }

void SearchPopup::set_now_playing(search::nowplaying::NowPlaying *now_playing) { m_now_playing = now_playing; }

void SearchPopup::set_world_link(WorldLink *link) { m_world_link = link; }

// The map is handed on to m_side, which sources() reads back from, so the window holds no second
// copy that could fall out of step.
void SearchPopup::set_sources(const QMap<QString, online::playlists::PlaylistSource *> &sources) {
    m_side->set_sources(sources);
}

const QMap<QString, online::playlists::PlaylistSource *> &SearchPopup::sources() const { return m_side->sources(); }

void SearchPopup::set_clock(std::function<QDateTime()> now) {
    m_now = std::move(now);
    // The marks get a clock of their own, copied from m_now because now has just been moved from.
    // They never read m_now itself, which matters as they are shared with a worker thread. Only
    // the date is passed: 23:59 and 00:01 two minutes later are different days. Both clocks change
    // together here, and an empty function would throw when called.
    m_prep_marks.set_clock([clock = m_now] { return clock().date(); });
}

// Runs once, from the constructor. The widgets come first, then the three helper objects that take
// pointers to them, then the stored size. Handlers connected on the way may name members that are
// still null, since they read them only when their signal fires.
void SearchPopup::build() {
    // The window itself paints no background with this set; the visible surface is m_frame, which
    // the margin-free outer layout stretches over the whole window.
    setAttribute(Qt::WA_TranslucentBackground);
    // macOS hides tool windows while their application is not the active one; this keeps the popup
    // on screen when another program has the front.
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setStyleSheet(STYLE());

    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    // Style-sheet backgrounds of a plain widget need this.
    m_frame->setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    auto *lay = new QVBoxLayout(m_frame);
    lay->setContentsMargins(14, 14, 14, 10);
    lay->setSpacing(8);

    m_edit = new QLineEdit(m_frame);
    m_edit->setObjectName(QStringLiteral("search"));
    m_edit->setPlaceholderText(PlaylistSide::PLACEHOLDER);
    // The box's events pass through eventFilter() before the line edit sees them, so a key can be
    // given another meaning there than editing text.
    m_edit->installEventFilter(this);

    m_star =
        tool_button(QStringLiteral("★"), QStringLiteral("star"), QStringLiteral("המלצות לשיר הבא  (Tab)"), m_frame);
    // The four suggestion buttons share the object name "star", so one style rule covers them all.
    // A lookup by that name cannot tell them apart; use the member pointers.
    m_globe = tool_button(QStringLiteral("🌍"), QStringLiteral("star"),
                          QStringLiteral("מה דיג'יים בעולם מנגנים אחרי השיר הזה  (Tab פעמיים)"), m_frame);
    m_match_btn = tool_button(QStringLiteral("🎯"), QStringLiteral("star"),
                              QStringLiteral("שירים מהמחשב שמתאימים לשיר שמתנגן: סולם הרמוני ו-BPM ±") +
                                  QString::number(MATCH_BPM) + QStringLiteral(" (גם כפול / חצי)  (Tab 3 פעמים)"),
                              m_frame);
    m_new_btn = tool_button(QStringLiteral("🆕"), QStringLiteral("star"),
                            QStringLiteral("שירים שנכנסו למחשב ב-") + QString::number(NEW_DAYS) +
                                QStringLiteral(" הימים האחרונים, החדש למעלה. הקלדה מסננת בתוך הרשימה  (Tab 4 פעמים)"),
                            m_frame);
    // The handlers run their bodies through core::guard::call, as Qt does not support an exception
    // leaving a slot. The lambdas take no argument, so the checked flag that clicked carries is
    // dropped.
    connect(m_star, &QPushButton::clicked, this, [this] { core::guard::call([&] { show_recommendations(); }); });
    connect(m_globe, &QPushButton::clicked, this, [this] { core::guard::call([&] { show_world(); }); });
    connect(m_match_btn, &QPushButton::clicked, this, [this] { core::guard::call([&] { show_matches(); }); });
    connect(m_new_btn, &QPushButton::clicked, this, [this] { core::guard::call([&] { show_new(); }); });

    m_pin = tool_button(QStringLiteral("📌"), QStringLiteral("pin"),
                        QStringLiteral("נעיצה: החלון נשאר פתוח  (") + MOD() + QStringLiteral("Z)"), m_frame);
    m_pin->setCheckable(true);
    m_pin->setChecked(m_settings->get(QStringLiteral("pinned")).to_bool());
    // Connected only now, so restoring the stored pin neither saves it nor shows a message.
    connect(m_pin, &QPushButton::toggled, this, [this](bool on) { core::guard::call([&] { on_pin(on); }); });

    m_help_btn = tool_button(QStringLiteral("❓"), QStringLiteral("pin"), QStringLiteral("איך זה עובד"), m_frame);
    connect(m_help_btn, &QPushButton::clicked, this, [this] { core::guard::call([&] { show_help(); }); });
    m_settings_btn = tool_button(QStringLiteral("⚙"), QStringLiteral("pin"),
                                 m_telegram ? QStringLiteral("הגדרות — טלגרם, דקים, עברית, ספרייה ועוד")
                                            : QStringLiteral("הגדרות — דקים, עברית, ספרייה ועוד"),
                                 m_frame);
    connect(m_settings_btn, &QPushButton::clicked, this,
            [this] { core::guard::call([&] { emit settingsRequested(); }); });
    m_bug_btn = tool_button(QStringLiteral("🐞"), QStringLiteral("pin"), QStringLiteral("שלח תקלה למפתח (עם צילום מסך)"),
                            m_frame);
    connect(m_bug_btn, &QPushButton::clicked, this, [this] { core::guard::call([&] { send_bug(); }); });
    // A hidden widget takes no room in a box layout, so outside the tester edition the row closes
    // up although the button is still added to it below.
    m_bug_btn->setVisible(kit::edition_tester());

    const QMap<QString, QString> tips = {
        {QStringLiteral("youtube"),
         QStringLiteral("🔴 פלייליסטים מיוטיוב לפי סגנון (הכי עשיר במוזיקה ישראלית ורמיקסים)")},
        {QStringLiteral("deezer"),
         QStringLiteral("🟣 פלייליסטים מ-Deezer לפי סגנון, הכי נעקבים למעלה")},
        {QStringLiteral("spotify"), QStringLiteral("🟢 הפלייליסטים שלך בספוטיפיי")}};
    // Stays empty in the tester edition, which makes no source buttons. No click is connected here
    // either: the map goes to PlaylistSide further down, together with the other widgets it works
    // on.
    QMap<QString, QPushButton *> src_btns;
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_settings_btn);
    top->addWidget(m_pin);
    top->addWidget(m_help_btn);
    top->addWidget(m_bug_btn);
    if (!kit::edition_tester()) {
        for (const QString &key : SRC_KEYS) {
            // A key of SRC_KEYS without an entry in tips gets an empty first part, so its tooltip
            // shows just the shopping-list legend common to all sources.
            auto *b =
                tool_button(SRC_SYMBOL.value(key), {},
                            tips.value(key) + QStringLiteral("  ←  רשימת קניות: ✅ יש לך · 📥 בטלגרם · ❌ חסר"), m_frame);
            b->setCheckable(true);
            b->setStyleSheet(source_button_style(key));
            src_btns.insert(key, b);
            top->addWidget(b);
        }
    }
    // The only item with a stretch factor: the search box takes the spare width while the buttons
    // keep to what they need.
    top->addWidget(m_edit, 1);
    top->addWidget(m_star);
    top->addWidget(m_globe);
    top->addWidget(m_match_btn);
    top->addWidget(m_new_btn);
    // Emoji glyphs are taller than the other symbols: every control of the row takes the row's
    // height, so the buttons line up with each other and with the search box.
    for (int i = 0; i < top->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(top->itemAt(i)->widget()))
            b->setSizePolicy(b->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    // The loop above reaches only the buttons already in the row, so a new button has to be added
    // before it to get the common height.
    lay->addLayout(top);

    m_now_line = new QLabel(m_frame);
    m_now_line->setObjectName(QStringLiteral("nowline"));
    m_now_line->setLayoutDirection(Qt::RightToLeft);
    // Rich text lets the tempo and key fragment carry its markup. It also means that a "<" or "&"
    // in a song's name is read as markup unless it is escaped before it is put in the line.
    m_now_line->setTextFormat(Qt::RichText);
    auto *now_row = new QHBoxLayout;
    now_row->addWidget(m_now_line, 1);
    // Starts without text and hidden; the pointer is passed to PlaylistSide below.
    m_bulk_btn = tool_button(
        QString(), QStringLiteral("bulk"),
        QStringLiteral("מוריד מטלגרם את כל השירים 📥 ברשימה, אחד אחרי השני  (") + MOD() + QStringLiteral("D)"), m_frame);
    m_bulk_btn->hide();
    now_row->addWidget(m_bulk_btn);
    lay->addLayout(now_row);

    m_list = new ResultsList(m_frame);
    QHeaderView *hh = m_list->horizontalHeader();
    connect(hh, &QHeaderView::sectionClicked, this,
            [this](int col) { core::guard::call([&] { on_header_click(col); }); });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // m_song_menu is still null at this point and is created at the end of build(); the lambda
    // looks it up when the menu is asked for. The position p is in the coordinates of the list's
    // viewport, not of the window.
    connect(m_list, &QTableWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { core::guard::call([&] { m_song_menu->open(p); }); });
    m_press.reset();
    // Mouse events on the rows go to the viewport, not to the table widget, so a filter on m_list
    // alone would miss the presses that m_press records.
    m_list->viewport()->installEventFilter(this);
    // This fires for selections changed by code as well as by mouse or keys, so refilling the list
    // can reach drop_stale_count() too.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { core::guard::call([&] { drop_stale_count(); }); });
    lay->addWidget(m_list, 1);

    // Makes one question row, a wrapping text with a yes and a no button, and stores the new
    // widgets in the caller's pointers through the references. The explicit hide() keeps the row
    // from appearing along with the window. The caller connects the buttons and adds the row to
    // the layout.
    auto make_row = [this](QWidget *&row, QLabel *&text, QPushButton *&yes, const QString &yes_text, QPushButton *&no,
                           const QString &no_text) {
        row = new QWidget(m_frame);
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(0, 2, 0, 2);
        text = rtl_label(row);
        text->setWordWrap(true);
        l->addWidget(text, 1);
        yes = tool_button(yes_text, {}, {}, row);
        no = tool_button(no_text, {}, {}, row);
        l->addWidget(yes);
        l->addWidget(no);
        row->hide();
    };
    make_row(m_offer_row, m_offer_text, m_offer_yes, QStringLiteral("קבע מיקום"), m_offer_no, QStringLiteral("לא"));
    // The buttons only announce the answer; neither handler hides the row. The tag row below works
    // the same way.
    connect(m_offer_yes, &QPushButton::clicked, this, [this] { core::guard::call([&] { emit spotAnswered(true); }); });
    connect(m_offer_no, &QPushButton::clicked, this, [this] { core::guard::call([&] { emit spotAnswered(false); }); });
    // A style sheet matches object names when a widget is polished, so the names are set now,
    // before the first showing. A later change of name would not restyle the widget by itself.
    m_offer_row->setObjectName(QStringLiteral("offer"));
    m_offer_text->setObjectName(QStringLiteral("offer_text"));
    lay->addWidget(m_offer_row);
    make_row(m_tag_row, m_tag_text, m_tag_yes, QStringLiteral("הגדרתי, הוסף"), m_tag_no, QStringLiteral("לא עכשיו"));
    connect(m_tag_yes, &QPushButton::clicked, this, [this] { core::guard::call([&] { emit tagAnswered(true); }); });
    connect(m_tag_no, &QPushButton::clicked, this, [this] { core::guard::call([&] { emit tagAnswered(false); }); });
    m_tag_row->setObjectName(QStringLiteral("tag_question"));
    m_tag_text->setObjectName(QStringLiteral("tag_text"));
    lay->addWidget(m_tag_row);

    m_hint = new HintLine(m_frame);
    m_status = rtl_label(m_frame);
    // A long message wraps and the row grows a line taller: cut where the key hints begin, it
    // would lose its end ("…לדק A — ואז Shift ילמד את המקום").
    m_status->setWordWrap(true);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_status->setObjectName(QStringLiteral("status"));
    auto *bottom = new QHBoxLayout;
    // Stretch 5 to 4: of 900 pixels to share, the status gets about 500 and the key hints about
    // 400, as long as no minimum width asks for more.
    bottom->addWidget(m_status, 5);
    bottom->addWidget(m_hint, 4);
    lay->addLayout(bottom);

    // Starting a running single-shot timer begins its wait again. Starts at 0, 100 and 200 ms
    // therefore give one save at 600 ms, not three. The search and size timers work alike with
    // their own intervals.
    m_save_pos_timer = new QTimer(this);
    m_save_pos_timer->setObjectName(QStringLiteral("save_place"));
    m_save_pos_timer->setSingleShot(true);
    m_save_pos_timer->setInterval(400);
    connect(m_save_pos_timer, &QTimer::timeout, this, [this] { core::guard::call([&] { save_pos(); }); });
    m_search_timer = new QTimer(this);
    m_search_timer->setObjectName(QStringLiteral("search_delay"));
    m_search_timer->setSingleShot(true);
    m_search_timer->setInterval(35);
    connect(m_search_timer, &QTimer::timeout, this, [this] { core::guard::call([&] { run_search(); }); });
    // textChanged also fires when code sets the text, unlike textEdited, so a change that must not
    // count as typing has to block the notice, as clear_box() promises.
    connect(m_edit, &QLineEdit::textChanged, this,
            [this](const QString &t) { core::guard::call([&] { on_typed(t); }); });

    // With the Ignored policy the layout disregards the width these texts ask for. Otherwise a
    // long song name or message would raise the minimum width and push the window wider.
    for (QLabel *l : {m_now_line, m_status}) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setMinimumWidth(0);
    }

    m_grip = new QSizeGrip(this);
    m_grip->setToolTip(QStringLiteral("גרור לשינוי גודל החלון"));
    // The bottom layout already belongs to m_frame, so adding the grip makes it a child of the
    // frame. It still resizes the whole window, which has no system border to drag.
    bottom->addWidget(m_grip, 0, Qt::AlignBottom | Qt::AlignRight);

    // The search box keeps room for a few typed words; where the top row's buttons then need
    // more than the smallest size (the full edition's source buttons), the window keeps that
    // width, so the box is never squeezed to nothing.
    m_edit->setMinimumWidth(144);
    // Takes the larger of the two in each direction: 600×400 and 680×300 would give 680×400. It
    // has to follow the search box's minimum width and the filling of the rows, since
    // outer->minimumSize() measures what the layout holds now. Hidden rows and buttons do not
    // count.
    setMinimumSize(placement::MIN_SIZE.expandedTo(outer->minimumSize()));
    m_save_size_timer = new QTimer(this);
    m_save_size_timer->setObjectName(QStringLiteral("save_size"));
    m_save_size_timer->setSingleShot(true);
    m_save_size_timer->setInterval(500);
    connect(m_save_size_timer, &QTimer::timeout, this, [this] { core::guard::call([&] { save_geometry(); }); });

    // The order of these three is fixed: the downloads and the song menu both take a reference to
    // m_side. The song menu is held by a unique_ptr member and so is destroyed before the window's
    // child objects, while the list, the box and m_side it was given still exist.
    m_side = new PlaylistSide(*this, {m_edit, m_list, m_status, m_bulk_btn, src_btns}, m_library, m_telegram);
    connect(m_side, &PlaylistSide::sourceSetupRequested, this, &SearchPopup::sourceSetupRequested);
    m_downloads = new DownloadFeedback(*this, m_status, m_settings, *m_side);
    m_song_menu = std::make_unique<SongMenu>(*this, m_list, m_edit, m_library, *m_side);

    // Comes after setMinimumSize, so a stored size smaller than the minimum is raised to it.
    resize(saved_size());
    update_hint();
}

} // namespace velmora::ui
