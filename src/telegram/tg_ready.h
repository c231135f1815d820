#pragma once
// The prepared Telegram list (telegram_ready.db): the search records of the chosen groups' songs,
// kept finished so that loading the list reads rows instead of working out every record again.
// Table info holds what the rows were made from (the index's change counter and the groups);
// table ready one row per song, newest post first. Stale or damaged, it is made again from the
// index. A cache: losing it costs one rebuild.
#include "library/db.h"
#include "telegram/telegram_source.h"

namespace velmora::telegram::tg_ready {

using TrackList = std::vector<library::TrackPtr>;

// The list of the groups' songs, newest post first, from the cache at ready_path when it matches
// the index, else made from the index (and the cache written again). The caller holds the index.
std::shared_ptr<const TrackList> prepared(library::Db &index, const QString &ready_path,
                                          const telegram::telegram_source::Chats &groups);

} // namespace velmora::telegram::tg_ready
