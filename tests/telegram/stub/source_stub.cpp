// The connect window's tests run over a fake account and never make a source. Until the source's
// own file is in the tree, the meta-object code of its class still needs these to link.
#include "telegram/telegram_source.h"

namespace velmora::telegram_source {

struct TelegramSource::Impl {};
TelegramSource::~TelegramSource() = default;
bool TelegramSource::configured() const { return false; }
qsizetype TelegramSource::track_count() const { return 0; }
bool TelegramSource::loading() const { return false; }
bool TelegramSource::syncing() const { return false; }
void TelegramSource::load() {}
int TelegramSource::chat_count() const { return 0; }
std::shared_ptr<const std::vector<library::TrackPtr>> TelegramSource::tracks() const { return nullptr; }
bool TelegramSource::downloading(qint64, qint64) const { return false; }
void TelegramSource::download(const library::TrackPtr &, std::optional<bool>) {}

} // namespace velmora::telegram_source
