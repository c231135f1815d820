/*
 * Builds a Telegram source on a scripted TDLib, with settings, data and downloads all under one
 * temporary folder. The constructor fills in the settings and options, start() creates the source
 * from them, and step() then runs one asynchronous request to its answer. Tests script the fake
 * through td and adjust store or options before start().
 */
#pragma once
// A Telegram source over the scripted TDLib, in a folder of its own.
#include "core/settings.h"
#include "fake_td.h"
#include "telegram/telegram_source.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace velmora::test {

inline const QString OWN_HASH = QStringLiteral("0123456789abcdef0123456789abcdef");

struct SourceRig {
    QTemporaryDir dir;
    // Declared after dir, since its initializer takes the settings path from it.
    core::settings::Settings store{dir.filePath(QStringLiteral("settings.json"))};
    // Not owned: valid only while the factory in options.td, or whoever took the fake from it,
    // keeps it alive.
    FakeTd *td = nullptr;
    std::atomic<qint64> now{1'800'000'000};
    std::unique_ptr<telegram::telegram_source::TelegramSource> source;

    SourceRig() {
        store.set(QStringLiteral("tg_api_id"), QStringLiteral("1234"));
        store.set(QStringLiteral("tg_api_hash"), OWN_HASH);
        auto fake =
            std::make_shared<std::unique_ptr<FakeTd>>(std::make_unique<FakeTd>(dir.filePath(QStringLiteral("."))));
        td = fake->get();
        // The shared holder keeps the lambda copyable around a move-only pointer. The first call
        // hands the fake over; a later one returns null.
        options.td = [fake] { return std::unique_ptr<telegram::tdjson::TdJson>(std::move(*fake)); };
        options.data_dir = dir.filePath(QStringLiteral("data"));
        options.download_dir = dir.filePath(QStringLiteral("downloads"));
        options.now = [this] { return now.load(); };
        options.qr_wait_s = 2;
        // Small enough that few posts need several pages: ids 1000 to 998 fill one, and the next
        // search starts from 998.
        options.sync_page = 3;
    }
    telegram::telegram_source::TelegramSource::Options options;
    telegram::telegram_source::TelegramSource &start() {
        source = std::make_unique<telegram::telegram_source::TelegramSource>(store, options);
        return *source;
    }
    // Runs one step of the source and waits for its answer.
    telegram::telegram_source::StepResult
    step(const std::function<telegram::telegram_source::StepId(telegram::telegram_source::TelegramSource &, QObject *,
                                                               telegram::telegram_source::StepDone)> &fn,
         int ms = 10000) {
        std::optional<telegram::telegram_source::StepResult> r = run_step(
            [&](QObject *ctx, telegram::telegram_source::StepDone done) { return fn(*source, ctx, std::move(done)); },
            ms);
        if (!r) {
            telegram::telegram_source::StepResult none;
            none.error = telegram::telegram_source::Error{telegram::telegram_source::Fault::Other,
                                                          QStringLiteral("NO_ANSWER_IN_TEST"), 0};
            return none;
        }
        return *r;
    }
    QString name_of(const telegram::telegram_source::StepResult &r) const {
        return r.error ? r.error->name() : QString();
    }
};

} // namespace velmora::test
