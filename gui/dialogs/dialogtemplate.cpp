#include "gui/dialogs/dialogtemplate.h"

namespace platform::dialogs {

const DialogTemplate* ResourceScript::FindDialog(int id) const {
    for (const DialogTemplate& dialog : dialogs) {
        if (dialog.id == id) return &dialog;
    }
    return nullptr;
}

const IconResource* ResourceScript::FindIcon(int id) const {
    const auto it = icons.find(id);
    return it == icons.end() ? nullptr : &it->second;
}

std::string ResourceScript::LoadString(int id) const {
    const auto it = strings.find(id);
    return it == strings.end() ? std::string() : it->second;
}

}  // namespace platform::dialogs
