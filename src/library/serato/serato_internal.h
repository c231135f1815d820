#pragma once
// Shared by the files of the Serato reader only.
#include <QByteArrayView>
#include <QLoggingCategory>
#include <QString>

#include <map>

Q_DECLARE_LOGGING_CATEGORY(lcSerato)

namespace velmora::library::serato_db::detail_session {

// The numbered fields of a session entry's "adat" payload; a later id replaces an earlier one,
// a value cut off by the end is what is left.
std::map<quint32, QByteArrayView> fields(QByteArrayView payload);
// The local date of a time as YYYY-MM-DD; empty for 0 or a time past the year 9999.
QString date_text(quint64 t);

} // namespace velmora::library::serato_db::detail_session
