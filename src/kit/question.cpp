#include "kit/question.h"

#include "kit/brand.h"
#include "platform/sysutil.h"

#include <QPushButton>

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
        made.back()->setProperty(PLACE, int(made.size()) - 1);
    }
    const auto at = [&made](int i) { return i >= 0 && i < int(made.size()) ? made[size_t(i)] : nullptr; };
    if (QPushButton *b = at(question.default_button))
        box->setDefaultButton(b);
    if (QPushButton *b = at(question.escape_button))
        box->setEscapeButton(b);
    return box;
}

int ask(QMessageBox &box) {
    box.show();
    box.raise();
    platform::activate_widget(&box);
    box.exec();
    const QAbstractButton *clicked = box.clickedButton();
    bool ok = false;
    const int place = clicked ? clicked->property(PLACE).toInt(&ok) : -1;
    return ok ? place : -1;
}

int ask(const Question &question, QWidget *parent) {
    const std::unique_ptr<QMessageBox> box = question_box(question, parent);
    return ask(*box);
}

} // namespace velmora::kit
