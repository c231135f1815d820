// The search window's construction: the frameless dark frame, its rows of controls, the result
// list with its delegates, and the connections to the handlers of every concern.
#include "ui/searchpopup.h"

#include "ui/editionflags.h"
#include "core/guard.h"
#include "core/settings.h"
#include "screen/finder.h"
#include "ui/delegates.h"
#include "ui/placement.h"
#include "ui/services.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora::ui {

PopupServices &services() {
    static PopupServices s;
    return s;
}

namespace {

QPushButton *toolButton(const QString &text, const QString &objectName, const QString &tip, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    if (!objectName.isEmpty())
        b->setObjectName(objectName);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(tip);
    return b;
}

QLabel *rtlLabel(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setLayoutDirection(Qt::RightToLeft);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

SearchPopup::SearchPopup(library::Library *library_, search::Searcher *searcher_, settings::Settings *settings_,
                         TelegramLink *telegram_)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      library(library_), searcher(searcher_), settings(settings_), telegram(telegram_),
      finder(std::make_unique<traktor_view::Finder>()) {
    set_last_loaded(nullptr);
    set_mode(QStringLiteral("search"));
    build();
}

SearchPopup::~SearchPopup() = default;

void SearchPopup::build() {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setStyleSheet(STYLE());

    frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("frame"));
    // Style-sheet backgrounds of a plain widget need this.
    frame->setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *lay = new QVBoxLayout(frame);
    lay->setContentsMargins(14, 14, 14, 10);
    lay->setSpacing(8);

    edit = new QLineEdit(frame);
    edit->setPlaceholderText(QStringLiteral("חפש שיר, אמן או רמיקס…"));
    edit->installEventFilter(this);

    star = toolButton(QStringLiteral("★"), QStringLiteral("star"), QStringLiteral("המלצות לשיר הבא  (Tab)"), frame);
    globe = toolButton(QStringLiteral("🌍"), QStringLiteral("star"),
                       QStringLiteral("מה דיג'יים בעולם מנגנים אחרי השיר הזה  (Tab פעמיים)"), frame);
    match_btn = toolButton(QStringLiteral("🎯"), QStringLiteral("star"),
                           QStringLiteral("שירים מהמחשב שמתאימים לשיר שמתנגן: סולם הרמוני ו-BPM ±") +
                               QString::number(MATCH_BPM) + QStringLiteral(" (גם כפול / חצי)  (Tab 3 פעמים)"),
                           frame);
    new_btn = toolButton(QStringLiteral("🆕"), QStringLiteral("star"),
                         QStringLiteral("שירים שנכנסו למחשב ב-") + QString::number(NEW_DAYS) +
                             QStringLiteral(" הימים האחרונים, החדש למעלה. הקלדה מסננת בתוך הרשימה  (Tab 4 פעמים)"),
                         frame);
    connect(star, &QPushButton::clicked, this, [this] { guard::call([&] { show_recommendations(); }); });
    connect(globe, &QPushButton::clicked, this, [this] { guard::call([&] { show_world(); }); });
    connect(match_btn, &QPushButton::clicked, this, [this] { guard::call([&] { show_matches(); }); });
    connect(new_btn, &QPushButton::clicked, this, [this] { guard::call([&] { show_new(); }); });

    world = nullptr;
    _world_ref = nullptr;

    pin = toolButton(QStringLiteral("📌"), QStringLiteral("pin"),
                     QStringLiteral("נעיצה: החלון נשאר פתוח  (") + MOD() + QStringLiteral("Z)"), frame);
    pin->setCheckable(true);
    pin->setChecked(settings->get(QStringLiteral("pinned")).toBool());
    // Connected only now, so restoring the stored pin neither saves it nor shows a message.
    connect(pin, &QPushButton::toggled, this, [this](bool on) { guard::call([&] { on_pin(on); }); });

    help_btn = toolButton(QStringLiteral("❓"), QStringLiteral("pin"), QStringLiteral("איך זה עובד"), frame);
    connect(help_btn, &QPushButton::clicked, this, [this] { guard::call([&] { show_help(); }); });
    settings_btn = toolButton(QStringLiteral("⚙"), QStringLiteral("pin"),
                              telegram ? QStringLiteral("הגדרות — טלגרם, דקים, עברית, ספרייה ועוד")
                                       : QStringLiteral("הגדרות — דקים, עברית, ספרייה ועוד"),
                              frame);
    connect(settings_btn, &QPushButton::clicked, this, [this] { guard::call([&] { emit settingsRequested(); }); });
    bug_btn = toolButton(QStringLiteral("🐞"), QStringLiteral("pin"), QStringLiteral("שלח תקלה למפתח (עם צילום מסך)"),
                         frame);
    connect(bug_btn, &QPushButton::clicked, this, [this] { guard::call([&] { send_bug(); }); });
    bug_btn->setVisible(brand::edition_tester());

    const QMap<QString, QString> tips = {
        {QStringLiteral("youtube"), QStringLiteral("🔴 פלייליסטים מיוטיוב לפי סגנון (הכי עשיר במוזיקה ישראלית ורמיקסים)")},
        {QStringLiteral("deezer"), QStringLiteral("🟣 פלייליסטים מ-Deezer לפי סגנון, הכי נעקבים למעלה")},
        {QStringLiteral("spotify"), QStringLiteral("🟢 הפלייליסטים שלך בספוטיפיי")}};
    src_btns.clear();
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(settings_btn);
    top->addWidget(pin);
    top->addWidget(help_btn);
    top->addWidget(bug_btn);
    if (!brand::edition_tester()) {
        for (const QString &key : SRC_KEYS) {
            auto *b = toolButton(SRC_SYMBOL.value(key), {},
                                 tips.value(key) + QStringLiteral("  ←  רשימת קניות: ✅ יש לך · 📥 בטלגרם · ❌ חסר"),
                                 frame);
            b->setCheckable(true);
            b->setStyleSheet(source_button_style(key));
            connect(b, &QPushButton::clicked, this, [this, key] { guard::call([&] { toggle_source(key); }); });
            src_btns.insert(key, b);
            top->addWidget(b);
        }
    }
    top->addWidget(edit, 1);
    top->addWidget(star);
    top->addWidget(globe);
    top->addWidget(match_btn);
    top->addWidget(new_btn);
    // Emoji glyphs are taller than the other symbols: every control of the row takes the row's
    // height, so the buttons line up with each other and with the search box.
    for (int i = 0; i < top->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(top->itemAt(i)->widget()))
            b->setSizePolicy(b->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    lay->addLayout(top);

    now_line = new QLabel(frame);
    now_line->setObjectName(QStringLiteral("nowline"));
    now_line->setLayoutDirection(Qt::RightToLeft);
    now_line->setTextFormat(Qt::RichText);
    auto *now_row = new QHBoxLayout;
    now_row->addWidget(now_line, 1);
    bulk_btn = toolButton(QString(), QStringLiteral("bulk"),
                          QStringLiteral("מוריד מטלגרם את כל השירים 📥 ברשימה, אחד אחרי השני  (") + MOD() +
                              QStringLiteral("D)"),
                          frame);
    connect(bulk_btn, &QPushButton::clicked, this, [this] { guard::call([&] { ask_bulk_download(); }); });
    bulk_btn->hide();
    now_row->addWidget(bulk_btn);
    lay->addLayout(now_row);

    table = new QTableWidget(0, int(COLS.size()), frame);
    table->setHorizontalHeaderLabels(COLS);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(30);
    table->setShowGrid(false);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->setItemDelegateForColumn(0, new SongDelegate(table));
    table->setItemDelegateForColumn(2, new KeyDelegate(table));
    QHeaderView *hh = table->horizontalHeader();
    hh->setSectionResizeMode(0, QHeaderView::Stretch);
    const int widths[] = {60, 60, 70, 90, 70};
    for (int c = 1; c <= 5; ++c) {
        hh->setSectionResizeMode(c, QHeaderView::Fixed);
        hh->resizeSection(c, widths[c - 1]);
    }
    hh->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hh->setSectionsClickable(true);
    // The headings lie on the frame's dark background, not on the style's light base.
    hh->viewport()->setAutoFillBackground(false);
    hh->setAutoFillBackground(false);
    connect(hh, &QHeaderView::sectionClicked, this, [this](int col) { guard::call([&] { on_header_click(col); }); });
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QTableWidget::customContextMenuRequested, this, [this](const QPoint &p) { guard::call([&] { on_context_menu(p); }); });
    _press.reset();
    table->viewport()->installEventFilter(this);
    lay->addWidget(table, 1);

    auto makeRow = [this](QWidget *&row, QLabel *&text, QPushButton *&yes, const QString &yesText, QPushButton *&no,
                          const QString &noText) {
        row = new QWidget(frame);
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(0, 2, 0, 2);
        text = rtlLabel(row);
        text->setWordWrap(true);
        l->addWidget(text, 1);
        yes = toolButton(yesText, {}, {}, row);
        no = toolButton(noText, {}, {}, row);
        l->addWidget(yes);
        l->addWidget(no);
        row->hide();
    };
    makeRow(offer_row, offer_text, offer_yes, QStringLiteral("קבע מיקום"), offer_no, QStringLiteral("לא"));
    connect(offer_yes, &QPushButton::clicked, this, [this] { guard::call([&] { emit spotAnswered(true); }); });
    connect(offer_no, &QPushButton::clicked, this, [this] { guard::call([&] { emit spotAnswered(false); }); });
    pending_spot_text.clear();
    lay->addWidget(offer_row);
    makeRow(tag_row, tag_text, tag_yes, QStringLiteral("הגדרתי, הוסף"), tag_no, QStringLiteral("לא עכשיו"));
    connect(tag_yes, &QPushButton::clicked, this, [this] { guard::call([&] { emit tagAnswered(true); }); });
    connect(tag_no, &QPushButton::clicked, this, [this] { guard::call([&] { emit tagAnswered(false); }); });
    lay->addWidget(tag_row);

    hint = rtlLabel(frame);
    status = rtlLabel(frame);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(status, 5);
    bottom->addWidget(hint, 4);
    lay->addLayout(bottom);

    _save_pos_timer = new QTimer(this);
    _save_pos_timer->setSingleShot(true);
    _save_pos_timer->setInterval(400);
    connect(_save_pos_timer, &QTimer::timeout, this, [this] { guard::call([&] { _save_pos(); }); });
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(35);
    connect(timer, &QTimer::timeout, this, [this] { guard::call([&] { run_search(); }); });
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &t) { guard::call([&] { _on_typed(t); }); });

    for (QLabel *l : {now_line, status, hint}) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setMinimumWidth(0);
    }

    grip = new QSizeGrip(this);
    grip->setToolTip(QStringLiteral("גרור לשינוי גודל החלון"));
    bottom->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);

    // The search box keeps room for a few typed words; where the top row's buttons then need
    // more than the smallest size (the full edition's source buttons), the window keeps that
    // width, so the box is never squeezed to nothing.
    edit->setMinimumWidth(144);
    setMinimumSize(placement::MIN_SIZE.expandedTo(outer->minimumSize()));
    _save_size_timer = new QTimer(this);
    _save_size_timer->setSingleShot(true);
    _save_size_timer->setInterval(500);
    connect(_save_size_timer, &QTimer::timeout, this, [this] { guard::call([&] { _save_geometry(); }); });

    resize(saved_size());
    update_hint();
}

} // namespace velmora::ui
