#pragma once
// The program's right-to-left windows and message boxes: one way to dress a window (title, icon,
// direction), one way to run a window modally, and one question box for every Hebrew question,
// notice and warning, so that each reads right to left with the program's name and icon.
//
// Everything here runs on the GUI thread.
#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace velmora::kit {

// "DJ Velmora · what"; the program's name alone for an empty what.
QString title(const QString &what);

// Dresses a window of the program: the window title as given, the program's icon, and the
// right-to-left direction, which every child widget takes unless it sets its own.
void rtl_window(QWidget *window, const QString &window_title);

// Makes window modal before it shows, over the window it is opened over: `over`, else its parent,
// else the modal window in front as it opens (none: over nothing). A modal window of the program
// holds only that window and the ones beneath it, never the search window (which the DJ works in
// whatever else is open) nor the tray icon: it is window-modal, never application-modal. A window
// opened over a modal one so stays above it and takes its input.
void make_modal(QWidget *window, QWidget *over = nullptr);

// Runs a window of the program modally (make_modal, then exec()), in front and with the keyboard;
// exec()'s result. A window of the same kind and title that is already open (the search window
// may ask for it again while it runs) is brought to the front instead, and the result is
// QDialog::Rejected; question boxes are each asked.
int run_modal(QDialog &window, QWidget *over = nullptr);

// A question, notice or warning.
struct Question {
    QString title;      // what it is about (see named)
    QString text, info; // the main line and the details under it (none when empty)
    std::vector<std::pair<QString, QMessageBox::ButtonRole>> buttons = {
        {QStringLiteral("אישור"), QMessageBox::AcceptRole}};
    int default_button = 0; // the button Return presses; -1 for none
    int escape_button = -1; // the button Escape presses; -1 leaves it to the box
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool named = true; // the window title is title(title); false: the title alone
};

// The box of a question, not shown yet: right to left, the program's icon, the buttons in the
// question's order. The box remembers each button's place for ask().
std::unique_ptr<QMessageBox> question_box(const Question &question, QWidget *parent = nullptr);

// Shows a box made by question_box modally (run_modal, over `over` as there), in front of the
// other windows and with the focus; the place of the clicked button in the question's buttons, or
// -1 when the box was closed without one.
int ask(QMessageBox &box, QWidget *over = nullptr);
// question_box and ask in one.
int ask(const Question &question, QWidget *parent = nullptr);

} // namespace velmora::kit
