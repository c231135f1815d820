/*
 * Builds right-to-left message boxes and runs dialogs window-modally. A Question becomes a box in
 * question_box(), which tags each button with its place; ask() runs the box through run_modal()
 * and reads that tag back from the clicked button. run_modal() first looks for an open twin of the
 * dialog, then sets modality, shows, activates and enters exec(), in that order.
 */
#include "kit/question.h"

#include "kit/brand.h"
#include "platform/sysutil.h"

#include <QApplication>
#include <QPushButton>
#include <QWindow>

namespace velmora::kit {

namespace {

// The property each button of a question box keeps its place in.
constexpr const char *PLACE = "velmora_answer";

} // namespace

QString title(const QString &what) { return what.isEmpty() ? APP_NAME : APP_NAME + QStringLiteral(" · ") + what; }

void rtl_window(QWidget *window, const QString &window_title) {
    window->setWindowTitle(window_title);
    window->setWindowIcon(app_icon());
    window->setLayoutDirection(Qt::RightToLeft);
}

std::unique_ptr<QMessageBox> question_box(const Question &question, QWidget *parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    rtl_window(box.get(), question.named ? title(question.title) : question.title);
    box->setIcon(question.icon);
    box->setText(question.text);
    if (!question.info.isEmpty())
        box->setInformativeText(question.info);
    std::vector<QPushButton *> made;
    for (const auto &[text, role] : question.buttons) {
        made.push_back(box->addButton(text, role));
        // The size is read after the push, so the first button gets place 0.
        made.back()->setProperty(PLACE, int(made.size()) - 1);
    }
    // An index outside the list, -1 included, gives null, and the box then keeps its own choice of
    // default or escape button.
    const auto at = [&made](int i) { return i >= 0 && i < int(made.size()) ? made[size_t(i)] : nullptr; };
    if (QPushButton *b = at(question.default_button))
        box->setDefaultButton(b);
    if (QPushButton *b = at(question.escape_button))
        box->setEscapeButton(b);
    return box;
}

void make_modal(QWidget *window, QWidget *over) {
    if (!over)
        over = window->parentWidget();
    if (!over)
        over = QApplication::activeModalWidget();
    // The caller may pass any widget inside a window; the transient parent has to be a top-level
    // one.
    if (over)
        over = over->window();
    // Application-modal, Qt would hold every other window of the program, the search window too,
    // until this one closes.
    window->setWindowModality(Qt::WindowModal);
    // A window with a parent already has its owner from Qt. For one without, winId() forces both
    // native windows into being, since windowHandle() may be null until then.
    if (over && over != window && !window->parentWidget()) {
        (void)window->winId();
        (void)over->winId();
        window->windowHandle()->setTransientParent(over->windowHandle());
    }
}

namespace {

// The window of the same kind and title as window that is open already, if any.
QWidget *open_already(const QDialog &window) {
    // Message boxes share one class and often one title, so two different questions would pass for
    // the same window.
    if (qobject_cast<const QMessageBox *>(&window))
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && w->metaObject() == window.metaObject() &&
            w->windowTitle() == window.windowTitle())
            return w;
    return nullptr;
}

} // namespace

int run_modal(QDialog &window, QWidget *over) {
    if (QWidget *open = open_already(window)) {
        open->raise();
        platform::activate_widget(open);
        return QDialog::Rejected;
    }
    // Modality comes before show(), as Qt does not apply a change of it to a window that is
    // already visible.
    make_modal(&window, over);
    window.show();
    window.raise();
    try {
        platform::activate_widget(&window);
    } catch (const std::exception &) {
        // The window runs all the same, only not given the keyboard.
    }
    return window.exec();
}

int ask(QMessageBox &box, QWidget *over) {
    run_modal(box, over);
    const QAbstractButton *clicked = box.clickedButton();
    bool ok = false;
    // A button without the property converts to 0, the same as the first button's place. ok tells
    // the two apart, so such a button counts as no answer.
    const int place = clicked ? clicked->property(PLACE).toInt(&ok) : -1;
    return ok ? place : -1;
}

int ask(const Question &question, QWidget *parent) {
    const std::unique_ptr<QMessageBox> box = question_box(question, parent);
    return ask(*box);
}

} // namespace velmora::kit
