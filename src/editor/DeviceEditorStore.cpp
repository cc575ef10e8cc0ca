// Storing the editor's values back into the configuration image.

#include "core/Errors.h"
#include "editor/ControlBinding.h"
#include "editor/DeviceEditor.h"
#include "editor/EditorGrid.h"
#include "editor/WorkTable.h"
#include "editor/WorkTables.h"
#include "image/ImageCodec.h"
#include "image/StoreError.h"

#include <QTabWidget>

namespace tkm {

void DeviceEditor::store() {
    ByteImage stored;
    ByteImage* workingCopy = nullptr;
    try {
        switch (loadedFormat_) {
        case ImageFormat::Kbx: {
            KbxEdit edit;
            readSettings(panelKBX_, edit.settings, kbxControls());
            edit.keys = keyRowsOf(*tableKeys_);
            workingCopy = &state_.kbxCopy;
            stored = storeKbxImage(*workingCopy, edit);
            break;
        }
        case ImageFormat::CallPanel: {
            CallPanelEdit edit;
            readSettings(panelMK510_, edit.settings, callPanelControls());
            edit.flats = callPanelFlatsOf(*tableRooms_);
            edit.keys = keyRowsOf(*tableKeys_);
            workingCopy = &state_.callPanelCopy;
            stored = storeCallPanelImage(*workingCopy, edit);
            break;
        }
        case ImageFormat::Ks700: {
            Ks700Edit edit;
            readSettings(panelKS700_, edit.settings, ks700Controls());
            edit.flats = ks700FlatsOf(*tableRooms_);
            edit.keys = keyRowsOf(*tableKeys_);
            workingCopy = &state_.ks700Copy;
            stored = storeKs700Image(*workingCopy, edit);
            break;
        }
        case ImageFormat::Unknown:
            // Nothing has been loaded: there is nothing to store.
            throw AssertionFailure("DeviceInfoUnit");
        }
    } catch (const StoreError& error) {
        turnTo(error.target());
        throw;
    }
    *workingCopy = stored;
    state_.image = std::move(stored);
}

void DeviceEditor::turnTo(const StoreTarget& target) {
    switch (target.kind) {
    case StoreTarget::Kind::None:
        return;
    case StoreTarget::Kind::Control:
        if (auto* control = findChild<QWidget*>(QString::fromStdString(target.control))) {
            pages_->setCurrentIndex(PropertiesPage);
            control->setFocus();
        }
        return;
    case StoreTarget::Kind::KeysPage:
    case StoreTarget::Kind::FlatsPage: {
        const int page = target.kind == StoreTarget::Kind::KeysPage ? KeysPage : RoomsPage;
        pages_->setCurrentIndex(page);
        pages_->widget(page)->setFocus();
        return;
    }
    }
}

} // namespace tkm
