// A DJ program for the loader's display tests, started as its own process.
//   djpeer traktor [--scale S] [--decks FFSN] [--prep N] [--size WxH]
//     The drawn Traktor window, taking file drops on its decks and its Preparation slot. Each drop
//     is printed as "drop <A|B|C|D|prep> <x> <y> <epoch ms> <url>|<url>...", window coordinates.
//     A drop elsewhere is refused while the pointer hovers and never printed.
//   djpeer rekordbox <state file> [--deaf] <song>...
//     A Rekordbox-like browser: a search box (Ctrl+F focuses it and selects its text; --deaf: the
//     key does nothing, as Rekordbox at times misses it), the list of songs it filters, Alt+L
//     adding the selected row to its tag list, and Backspace on the list removing the selected
//     song from the collection. Its state is written whole to the state file after every change,
//     as one JSON object.
// Prints "ready" once the window is shown.
#include "fixtures/djfixture.h"

#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSaveFile>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/prctl.h>

#include <cstdio>

namespace {

class DropTraktor : public velmora::fixture::TraktorWindow {
public:
    using TraktorWindow::TraktorWindow;

protected:
    QString area_at(QPoint p) const {
        for (const auto &[letter, band] : drawn().decks)
            if (band.contains(p))
                return QString(QChar(letter));
        if (drawn().prep && drawn().prep->contains(p))
            return QStringLiteral("prep");
        return {};
    }
    void dragEnterEvent(QDragEnterEvent *e) override {
        if (e->mimeData()->hasUrls())
            e->acceptProposedAction();
    }
    // Across processes the drag's answer is the one given while hovering: accept here.
    void dragMoveEvent(QDragMoveEvent *e) override {
        if (!area_at(e->position().toPoint()).isEmpty())
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent *e) override {
        const QPoint p = e->position().toPoint();
        const QString area = area_at(p);
        if (area.isEmpty()) {
            e->ignore();
            return;
        }
        QStringList urls;
        for (const QUrl &u : e->mimeData()->urls())
            urls.append(QString::fromLatin1(u.toEncoded()));
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // An empty list would mean the source let go of its data too early.
        std::printf("drop %s %d %d %lld %s\n", qPrintable(area), p.x(), p.y(),
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                    urls.isEmpty() ? "<none>" : qPrintable(urls.join(QLatin1Char('|'))));
        std::fflush(stdout);
    }
};

class MiniRekordbox : public QWidget {
public:
    MiniRekordbox(const QString &state_path, bool deaf, const QStringList &songs) : m_state(state_path), m_songs(songs) {
        setWindowTitle(QStringLiteral("rekordbox"));
        auto *lay = new QVBoxLayout(this);
        m_search = new QLineEdit(this);
        m_list = new QListWidget(this);
        m_tag = new QListWidget(this);
        auto *row = new QHBoxLayout;
        row->addWidget(m_list, 3);
        row->addWidget(m_tag, 1);
        lay->addWidget(m_search);
        lay->addLayout(row);
        resize(900, 600);
        auto *find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
        connect(find, &QShortcut::activated, this, [this, deaf] {
            if (deaf)
                return;
            m_search->setFocus();
            m_search->selectAll();
        });
        auto *add = new QShortcut(QKeySequence(QStringLiteral("Alt+L")), this);
        connect(add, &QShortcut::activated, this, [this] {
            for (QListWidgetItem *i : m_list->selectedItems())
                m_tag->addItem(i->text());
            save();
        });
        auto *remove = new QShortcut(QKeySequence(Qt::Key_Backspace), m_list, nullptr, nullptr, Qt::WidgetShortcut);
        connect(remove, &QShortcut::activated, this, [this] {
            for (QListWidgetItem *i : m_list->selectedItems()) {
                m_songs.removeAll(i->text());
                ++m_removed;
            }
            filter();
        });
        connect(m_search, &QLineEdit::textChanged, this, [this] { filter(); });
        connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { save(); });
        filter();
        m_list->setFocus();
        if (m_list->count() > 0)
            m_list->item(0)->setSelected(true);
    }

private:
    void filter() {
        m_list->clear();
        for (const QString &s : m_songs)
            if (s.contains(m_search->text(), Qt::CaseInsensitive))
                m_list->addItem(s);
        save();
    }
    void save() {
        QJsonObject o;
        o[QStringLiteral("count")] = m_list->count();
        o[QStringLiteral("query")] = m_search->text();
        if (m_list->count() > 0) {
            const QRect r = m_list->visualItemRect(m_list->item(0));
            const QPoint g = m_list->viewport()->mapToGlobal(r.center());
            o[QStringLiteral("row_x")] = g.x();
            o[QStringLiteral("row_y")] = g.y();
            o[QStringLiteral("selected")] = m_list->item(0)->isSelected() && m_list->hasFocus();
        }
        QJsonArray tag;
        for (int i = 0; i < m_tag->count(); ++i)
            tag.append(m_tag->item(i)->text());
        o[QStringLiteral("tag")] = tag;
        o[QStringLiteral("removed")] = m_removed;
        QSaveFile f(m_state);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
            f.commit();
        }
    }
    void moveEvent(QMoveEvent *e) override {
        QWidget::moveEvent(e);
        save();
    }

    QString m_state;
    QStringList m_songs;
    QLineEdit *m_search;
    QListWidget *m_list, *m_tag;
    int m_removed = 0;
};

} // namespace

int main(int argc, char **argv) {
    const bool rekordbox = argc > 1 && QByteArray(argv[1]) == "rekordbox";
    // The operating-system layer recognises DJ programs by their process and window names.
    prctl(PR_SET_NAME, rekordbox ? "rekordbox" : "traktor", 0, 0, 0);
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (rekordbox) {
        QApplication::setApplicationName(QStringLiteral("rekordbox"));
        const QStringList args = QApplication::arguments();
        const bool deaf = args.value(3) == QLatin1String("--deaf");
        window = std::make_unique<MiniRekordbox>(args.value(2), deaf, args.mid(deaf ? 4 : 3));
    } else {
        QApplication::setApplicationName(QStringLiteral("Traktor"));
        auto w = std::make_unique<DropTraktor>(velmora::fixture::layout_from_arguments(QApplication::arguments()));
        w->setAcceptDrops(true);
        window = std::move(w);
    }
    window->move(40, 30);
    window->show();
    window->activateWindow();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
