// The connect window's view of the real Telegram source.
#include "core/guard.h"
#include "telegram/tg_dialog.h"

namespace velmora::tg_dialog {

// Like the other steps here, this hands the whole job to m_source and returns the StepId it gives.
// That id is what cancel() takes, so it must be passed back unchanged; done is moved because this
// layer keeps no copy of it.
StepId SourceAccount::is_authorized(QObject *context, StepDone done, int timeout) {
    return m_source.is_authorized(context, std::move(done), timeout);
}
StepId SourceAccount::send_code(const QString &phone, QObject *context, StepDone done, int timeout) {
    return m_source.send_code(phone, context, std::move(done), timeout);
}
StepId SourceAccount::sign_in(const QString &phone, const QString &code, QObject *context, StepDone done, int timeout) {
    return m_source.sign_in(phone, code, context, std::move(done), timeout);
}
StepId SourceAccount::sign_in_password(const QString &password, QObject *context, StepDone done, int timeout) {
    return m_source.sign_in_password(password, context, std::move(done), timeout);
}
StepId SourceAccount::qr_start(QObject *context, StepDone done, int timeout) {
    return m_source.qr_start(context, std::move(done), timeout);
}
StepId SourceAccount::qr_wait(QObject *context, StepDone done, int timeout) {
    return m_source.qr_wait(context, std::move(done), timeout);
}
StepId SourceAccount::list_groups(QObject *context, StepDone done, int timeout) {
    return m_source.list_groups(context, std::move(done), timeout);
}
void SourceAccount::cancel(StepId step) { m_source.cancel(step); }
// Unlike the steps, this has no StepId to cancel: the connection lasts until context or m_source
// is destroyed. Naming context as receiver also makes fn run in that object's thread when the
// signal is emitted from another one. Calling this twice connects twice, so fn would then run
// twice per link.
void SourceAccount::watch_qr_link(QObject *context, std::function<void(const QString &)> fn) {
    QObject::connect(&m_source, &telegram_source::TelegramSource::qr_link_changed, context,
                     [fn = std::move(fn)](const QString &link) { guard::call([&] { fn(link); }); });
}
Chats SourceAccount::chats() const { return m_source.chats(); }
// Replaces the chosen chats in the source itself; chats() reads them back from there, so no second
// copy can drift.
void SourceAccount::set_chats(const Chats &chats) { m_source.set_chats(chats); }
void SourceAccount::chat_changed() { m_source.chat_changed(); }

} // namespace velmora::tg_dialog
