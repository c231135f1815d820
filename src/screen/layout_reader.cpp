#include "screen/layout_reader.h"

#include "screen/rekordbox/rekordbox_reader.h"
#include "screen/serato/serato_reader.h"
#include "screen/traktor/traktor_reader.h"
#include "screen/virtualdj/virtualdj_reader.h"

namespace velmora::traktor_view {

const LayoutReader &layout_reader(const djsoft::DJApp &program) {
    static const TraktorReader traktor;
    static const RekordboxReader rekordbox;
    static const SeratoReader serato;
    static const VirtualDjReader virtualdj;
    if (program == djsoft::REKORDBOX)
        return rekordbox;
    if (program == djsoft::SERATO)
        return serato;
    if (program == djsoft::VIRTUALDJ)
        return virtualdj;
    return traktor;
}

} // namespace velmora::traktor_view
