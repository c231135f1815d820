/*
 * Stateless text and key helpers: the number formatters share fixed() for their decimals, and each
 * turns a missing value into an empty string.
 */
#include "ui/helpers.h"

#include "core/osflags.h"
#include "kit/numbers.h"
#include "ui/style.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>

#include <cstdio>

namespace velmora::ui {

QString fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return QString::fromLatin1(buf);
}

bool is_combo(const QKeyEvent *ev, QChar letter) {
    if (!(ev->modifiers() & Qt::ControlModifier))
        return false;
    // Counts from Key_A, so 'D' gives Key_A + 3; letter must therefore be an uppercase A to Z.
    if (ev->key() == Qt::Key_A + (letter.unicode() - 'A'))
        return true;
    // Under a layout such as Hebrew, key() is not the Latin letter, so the physical key's code is
    // compared instead. A negative code means there is none to compare.
    const int native = native_key(letter);
    if (native < 0)
        return false;
    const quint32 code = core::is_mac ? ev->nativeVirtualKey() : ev->nativeScanCode();
    return code == quint32(native);
}

QString short_number(std::optional<qint64> n) {
    if (!n)
        return {};
    const qint64 v = *n;
    // 2,000,000 becomes "2.0M" and then "2M"; 1,234 becomes "1.2K". The unit is part of the
    // replaced text, so only a zero decimal right before it goes.
    if (v >= 1'000'000)
        return QString(fixed(double(v) / 1'000'000, 1) + QLatin1Char('M'))
            .replace(QStringLiteral(".0M"), QStringLiteral("M"));
    if (v >= 1'000)
        return QString(fixed(double(v) / 1'000, 1) + QLatin1Char('K'))
            .replace(QStringLiteral(".0K"), QStringLiteral("K"));
    return QString::number(v);
}

QString songs_text(qint64 n) { return n == 1 ? QStringLiteral("שיר אחד") : kit::grouped(n) + QStringLiteral(" שירים"); }

QString size_text(std::optional<qint64> n) {
    if (!n || *n == 0)
        return {};
    // A megabyte is 1024 × 1024 bytes here: 3,565,158 bytes give "3.4MB", 12,582,912 give "12MB".
    const double mb = double(*n) / 1'048'576;
    return fixed(mb, mb < 10 ? 1 : 0) + QStringLiteral("MB");
}

bool _mostly_hebrew(const QString &text) {
    int hebrew = 0, latin = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x05D0 && u <= 0x05EA)
            ++hebrew;
        else if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            ++latin;
    }
    // Digits, spaces and vowel points count for neither side. A tie, and so empty text, is not
    // Hebrew.
    return hebrew > latin;
}

} // namespace velmora::ui
