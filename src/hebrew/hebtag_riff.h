#pragma once
// The INFO list of WAV songs, where WAV keeps names besides its ID3 chunk.
#include "hebrew/hebtag_text.h"

#include <QString>

namespace velmora::hebrew::hebtag {

// Puts the names into the first INFO list of a WAV file (created before "data" when missing),
// keeping every other item and chunk; empty names leave their items (with `exact`, they remove
// them: an undo puts back exactly what was there). False when the file is not
// RIFF/WAVE. Throws on file-system errors; the song may then be partly rewritten (the safety net
// around every write puts it back).
bool write_riff_info(const QString &path, const Names &names, bool exact = false);

} // namespace velmora::hebrew::hebtag
