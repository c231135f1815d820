// Qt's own windows (the file and folder pickers) speak Hebrew once the application loaded Qt's
// Hebrew texts.
#include "app/application.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

bool hebrew(const QString &text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA; });
}

} // namespace

TEST(QtTexts, ThePickersButtonsAndLabelsAreHebrew) {
    QTranslator *translator = app::load_qt_hebrew(*qApp);
    ASSERT_NE(translator, nullptr) << "Qt's translations (qt6-translations-l10n) are missing";
    QFileDialog picker(nullptr, QStringLiteral("לאן להוריד את השירים"));
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setFileMode(QFileDialog::Directory);
    auto *buttons = picker.findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    for (QAbstractButton *b : buttons->buttons())
        EXPECT_TRUE(hebrew(b->text())) << b->text().toStdString();
    auto *look_in = picker.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    ASSERT_NE(look_in, nullptr);
    EXPECT_TRUE(hebrew(look_in->text())) << look_in->text().toStdString();
    // The type column of a folder (the pickers' model asks its icon provider).
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::homePath())), QStringLiteral("תיקייה"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
}
