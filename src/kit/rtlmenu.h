#pragma once
// Right-to-left menus that read in order.
//
// Qt lays a right-to-left QMenu out mirrored (check marks and arrows on the right) but paints each
// item's text as a left-to-right paragraph from the left edge of its row, so a Hebrew label with a
// Latin word at its end comes out with the Latin word in front ("Preparation-מיקום…"), and a short
// label stands far from the check column. The menu style here paints each label inside a
// right-to-left embedding with a right-to-left painter, so that it starts at the right beside the
// check column; the actions keep their own texts.
#include <QString>

class QMenu;

namespace velmora::kit {

// The label as the menu paints it: the text before a tab (the label) inside a right-to-left
// embedding, the part after the tab (a shortcut) as it is.
QString reading_order(const QString &label);

// Gives the menu and every submenu it has now the right-to-left layout and the painting above.
void make_rtl(QMenu *menu);

} // namespace velmora::kit
