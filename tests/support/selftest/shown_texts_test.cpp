// The window-text walker's reading of what Qt draws out of order: steps joined by arrows that point
// back, paths whose folders do not run left to right, Latin pieces listed in a Hebrew line that
// are drawn as one left-to-right run, and a full stop drawn between a Latin word and the Hebrew
// before it. Each text is given as windows wrote it
// before and as they write it now.
#include "shown_texts.h"

#include "kit/bidi.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The right-to-left mark: invisible, but strongly right-to-left, so a text that begins with it is
// laid out as a right-to-left paragraph even where Latin letters come next.
const QString RLM(QChar(0x200F));

} // namespace

// Each case is a text and whether the walker should report it. Faulty and sound spellings of the
// same line stand side by side, so a walker that reports too much fails as surely as one that
// misses a fault.
TEST(ShownTexts, ArrowsPathsAndListsAreReadAsQtDrawsThem) {
    // A Hebrew folder followed by one that starts with digits: the slash between them takes the
    // Hebrew's direction, so the dated folder is drawn to the left of the Hebrew one, even inside
    // a left-to-right isolate. A path of Latin names alone has no such turn.
    const QString moved = QStringLiteral("/home/dj/כפילויות לבדיקה/2026-12-18 12-34-38");
    // The line separator breaks the line but not the paragraph, so the "4" of the next line still
    // affects how the marks before it are ordered. A newline would start a new paragraph and hide
    // that.
    const QString steps = kit::steps({QStringLiteral("Platform: Desktop"), QStringLiteral("Create application")}) +
                          QStringLiteral(".") + QChar::LineSeparator + QStringLiteral("4. העתק");
    // rtl is the direction of the widget the text is shown in, handed to misread() along with the
    // text; misread is the expected verdict.
    struct Case {
        const char *name;
        QString text;
        bool rtl;
        bool misread;
    };
    // In one left-to-right isolate "Preferences ← Keyboard" puts Preferences on the left, so the
    // arrow points back at it; isolated apart in a Hebrew line, Preferences stands on the right
    // and the arrow leads on. Isolates count as neutral, though: after the loose Latin "DJ
    // Velmora" and before the next line's "4", which takes that Latin direction, the whole stretch
    // runs left to right again. The same rule moves the stop after a loose "tools." when a
    // numbered line follows, while at the paragraph's end the stop takes the Hebrew direction.
    const Case cases[] = {
        // Steps inside a Hebrew line.
        {"steps in one isolate point back",
         RLM + QStringLiteral("ב-") + kit::ltr(QStringLiteral("Preferences ← Keyboard ← Edit ← Browse")), true, true},
        {"steps in one isolate point back on a line of several",
         RLM + QStringLiteral("מלא ") + kit::ltr(QStringLiteral("Platform: Desktop ← Create application")) +
             QStringLiteral(".\n4. העתק"),
         true, true},
        {"steps isolated one by one",
         RLM + QStringLiteral("ב-") +
             kit::steps({QStringLiteral("Preferences"), QStringLiteral("Keyboard"), QStringLiteral("Edit"),
                         QStringLiteral("Browse")}),
         true, false},
        {"steps isolated one by one after Latin words, before a numbered line",
         RLM + QStringLiteral("3. מלא App title: DJ Velmora, ") + kit::ltr(QStringLiteral("Platform: Desktop")) +
             QStringLiteral(" ← ") + kit::ltr(QStringLiteral("Create application")) + QStringLiteral(".") +
             QChar::LineSeparator + QStringLiteral("4. העתק"),
         true, true},
        {"steps of their own after Latin words, before a numbered line",
         RLM + QStringLiteral("3. מלא App title: DJ Velmora, ") +
             kit::steps({QStringLiteral("Platform: Desktop"), QStringLiteral("Create application")}) +
             QStringLiteral(".") + QChar::LineSeparator + QStringLiteral("4. העתק"),
         true, false},
        {"Hebrew steps", RLM + QStringLiteral("⚙ ← כללי ← בדוק עכשיו"), true, false},
        {"a key name is no step", RLM + QStringLiteral("טוענים עם ") + kit::ltr(QStringLiteral("Shift+← / →")), true,
         false},
        {"steps in a left-to-right line", QStringLiteral("File → Export"), false, false},
        // Paths.
        {"a path in one isolate", RLM + QStringLiteral("הועבר ל: ") + kit::ltr(moved), true, true},
        {"a path in a left-to-right line", moved, false, true},
        {"a path of its own", RLM + QStringLiteral("הועבר ל: ") + kit::path_text(moved), true, false},
        {"a path of its own alone", kit::path_text(moved), false, false},
        {"a Hebrew name that starts with a number",
         RLM + QStringLiteral("הועבר ל: ") + kit::path_text(QStringLiteral("/m/2024 שירים/x")), true, false},
        {"a Latin path in one isolate", RLM + QStringLiteral("נשמר ב: ") + kit::ltr(QStringLiteral("/home/dj/Music")),
         true, false},
        {"a slash between words is no path", RLM + QStringLiteral("פורמט / איכות"), true, false},
        // Latin pieces a Hebrew sentence lists with commas.
        {"pieces listed loose", RLM + QStringLiteral("3. מלא App title: DJ Velmora, Short name: velmora, ") + steps,
         true, true},
        {"pieces isolated one by one",
         RLM + QStringLiteral("3. מלא ") + kit::ltr(QStringLiteral("App title: DJ Velmora")) + QStringLiteral(", ") +
             kit::ltr(QStringLiteral("Short name: velmora")) + QStringLiteral(", ") + steps,
         true, false},
        {"a list of programs loose", RLM + QStringLiteral("עובד עם Traktor, Rekordbox ו-Serato"), true, true},
        {"a list of programs in a Hebrew label of a left-to-right window",
         QStringLiteral("עובד עם Traktor, Rekordbox ו-Serato"), false, true},
        {"a list of programs in one isolate",
         RLM + QStringLiteral("עובד עם ") + kit::whole(QStringLiteral("Traktor, Rekordbox")), true, false},
        {"each piece after a Hebrew word", RLM + QStringLiteral("(ב-Serato: Prepare, ב-Rekordbox: Tag List)"), true,
         false},
        {"a list in a left-to-right line", QStringLiteral("Traktor, Rekordbox and Serato"), false, false},
        {"a number's thousands", RLM + QStringLiteral("שירים: 12,040"), true, false},
        // A line that ends in a Latin word and its full stop.
        {"a loose word's stop before a numbered line",
         RLM + QStringLiteral("2. לחץ API development tools.") + QChar::LineSeparator + QStringLiteral("3. מלא"), true,
         true},
        {"an isolated word's stop before a numbered line",
         RLM + QStringLiteral("2. לחץ ") + kit::ltr(QStringLiteral("API development tools")) + QStringLiteral(".") +
             QChar::LineSeparator + QStringLiteral("3. מלא"),
         true, false},
        {"a loose word's stop at the paragraph's end", RLM + QStringLiteral("2. לחץ API development tools."), true,
         false},
        {"a stop in a left-to-right line",
         QStringLiteral("Press Save.") + QChar::LineSeparator + QStringLiteral("3. Go"), false, false},
    };
    for (const Case &c : cases) {
        // The list holds what the walker objects to. Only whether it is empty is compared, so the
        // wording of a finding can change without breaking a case.
        const QStringList found = test::misread(c.text, c.rtl);
        // Not fatal, so one run shows every case that fails, each with its name and the findings
        // that were reported.
        EXPECT_EQ(!found.isEmpty(), c.misread) << c.name << ": " << found.join(u'\n').toStdString();
    }
}
