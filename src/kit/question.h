#pragma once
// The program's right-to-left windows and message boxes: one way to dress a window (title, icon,
// direction) and one question box for every Hebrew question, notice and warning, so that each
// reads right to left with the program's name and icon.
//
// Everything here runs on the GUI thread.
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

// Shows a box made by question_box modally, in front of the other windows and with the focus;
// the place of the clicked button in the question's buttons, or -1 when the box was closed
// without one.
int ask(QMessageBox &box);
// question_box and ask in one.
int ask(const Question &question, QWidget *parent = nullptr);

} // namespace velmora::kit
