#pragma once
// The clipboard through Qt and files through the freedesktop standards: Qt's clipboard (used
// on the GUI thread whatever thread asks), the file manager's ShowItems call (else xdg-open on
// the folder) and the desktop's Trash.
#include "platform/layer.h"

namespace velmora::platform {

class QtClipboardFiles : public ClipboardFiles {
public:
    std::unique_ptr<QMimeData> clipboard_copy() override;
    bool clipboard_put(std::unique_ptr<QMimeData> data) override;
    bool clipboard_set_text(const QString &text) override;
    bool reveal(const QString &path) override;
    // Moves the file or folder to the Trash; true when it is gone from its place.
    bool trash(const QString &path) override;
};

} // namespace velmora::platform
