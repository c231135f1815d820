// The Hebrew lines of the program's windows that set Latin pieces (fields, buttons, keys, programs)
// among Hebrew words and punctuation read as a DJ reads them: each line is drawn as the same words
// with every Latin piece in a left-to-right isolate of its own and the rest right to left. A line
// whose pieces Qt joins into one left-to-right run with the commas and colons between them (the
// Telegram window's "App title: DJ Velmora, Short name: velmora") is drawn otherwise.
#include "shown_texts.h"

#include "core/osflags.h"
#include "kit/bidi.h"
#include "online/sources_dialog.h"
#include "telegram/tg_dialog.h"
#include "tools/help_dialog.h"
#include "tools/hotkey_dialog.h"

#include <QTextDocument>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The text as the DJ is to read it: its line that holds `line`, with each piece (in their order
// along the line) in a left-to-right isolate, the rest as the text has it without its marks.
QString isolated(const QString &text, const QString &line, const QStringList &pieces) {
    QString plain = text;
    if (Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setHtml(text);
        plain = doc.toPlainText();
    }
    plain = kit::unmarked(plain).replace(QChar::Nbsp, u' ');
    qsizetype at = plain.indexOf(line);
    if (at < 0)
        return {};
    at = plain.lastIndexOf(u'\n', at) + 1; // the line's start
    for (const QString &piece : pieces) {
        at = plain.indexOf(piece, at);
        if (at < 0)
            return {};
        plain.insert(at + piece.size(), QChar(kit::PDI));
        plain.insert(at, QChar(kit::LRI));
        at += piece.size() + 2;
    }
    return plain;
}

// The hint of the window that records Rekordbox's tag-list key, on macOS or elsewhere.
QString tag_key_hint(bool mac) {
    const core::ScopedOs os(mac, false);
    tools::hotkey_dialog::Hooks h;
    h.hotkey_label = [] { return QStringLiteral("Ctrl+Space"); };
    h.set_hotkey = [](const QString &) { return true; };
    h.hotkey_pause = [](bool) {};
    tools::hotkey_dialog::TagKeyDialog d(h);
    for (const test::ShownText &t : test::shown_texts(&d))
        if (t.text.contains(QStringLiteral("Add selected tracks")))
            return t.text;
    return {};
}

} // namespace

TEST(LatinPieces, ReadInTheirPlacesAmongTheHebrewWords) {
    const QString help =
        tools::help_dialog::_text(QStringLiteral("Ctrl+"), QStringLiteral("Ctrl+Space"), {true, false});
    struct Case {
        const char *name;
        QString text;
        QString line; // a part of the line, to find it
        QStringList pieces;
    };
    const Case cases[] = {
        {"Telegram: the fields of the DJ's own key",
         telegram::tg_dialog::INTRO(),
         QStringLiteral("3. מלא"),
         {QStringLiteral("App title: DJ Velmora"), QStringLiteral("Short name: velmora"),
          QStringLiteral("Platform: Desktop"), QStringLiteral("Create application")}},
        {"Telegram: the developers' page",
         telegram::tg_dialog::INTRO(),
         QStringLiteral("2. לחץ"),
         {QStringLiteral("API development tools")}},
        {"Telegram: the key's two numbers",
         telegram::tg_dialog::INTRO(),
         QStringLiteral("4. העתק"),
         {QStringLiteral("App api_id"), QStringLiteral("App api_hash")}},
        {"the tag-list key on macOS",
         tag_key_hint(true),
         QStringLiteral("הקש"),
         {QStringLiteral("Rekordbox"), QStringLiteral("Add selected tracks to Tag List"), QStringLiteral("Control"),
          QStringLiteral("Option")}},
        {"the tag-list key elsewhere",
         tag_key_hint(false),
         QStringLiteral("הקש"),
         {QStringLiteral("Rekordbox"), QStringLiteral("Add selected tracks to Tag List"), QStringLiteral("Ctrl"),
          QStringLiteral("Alt")}},
        {"help: what each program calls its preparation",
         help,
         QStringLiteral("מוסיף ל-Preparation"),
         {QStringLiteral("Shift+↑"), QStringLiteral("Preparation"), QStringLiteral("Serato: Prepare"),
          QStringLiteral("Rekordbox: Tag List"), QStringLiteral("Shift+↓"), QStringLiteral("Ctrl+A")}},
        {"YouTube: the key's steps",
         online::playlists::YT_INTRO(),
         QStringLiteral("3. "),
         {QStringLiteral("Credentials"), QStringLiteral("Create credentials"), QStringLiteral("API key"),
          QStringLiteral("Restrict key"), QStringLiteral("YouTube Data API v3")}},
        {"YouTube: the project",
         online::playlists::YT_INTRO(),
         QStringLiteral("1. היכנס"),
         {QStringLiteral("console.cloud.google.com"), QStringLiteral("DJ Velmora")}},
        {"YouTube: the interface to turn on",
         online::playlists::YT_INTRO(),
         QStringLiteral("2. הפעל"),
         {QStringLiteral("YouTube Data API v3"), QStringLiteral("Enable")}},
        {"Spotify: the numbers to copy",
         online::playlists::sp_intro(QStringLiteral("http://127.0.0.1:8888/callback")),
         QStringLiteral("2. העתק"),
         {QStringLiteral("Client ID"), QStringLiteral("secret")}},
        {"Telegram: the site",
         telegram::tg_dialog::INTRO(),
         QStringLiteral("1. היכנס"),
         {QStringLiteral("my.telegram.org")}},
        {"Spotify: the address to add",
         online::playlists::sp_intro(QStringLiteral("http://127.0.0.1:8888/callback")),
         QStringLiteral("Redirect URI"),
         {QStringLiteral("Redirect URI: http://127.0.0.1:8888/callback"), QStringLiteral("Add"),
          QStringLiteral("Web API"), QStringLiteral("Save")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString want = isolated(c.text, c.line, c.pieces);
        ASSERT_FALSE(want.isEmpty()) << "the text has no such line or pieces";
        const QString drawn = test::drawn_line(c.text, true, c.line);
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_EQ(drawn.toStdString(), test::drawn_line(want, true, c.line).toStdString()) << "drawn from the left";
    }
}
