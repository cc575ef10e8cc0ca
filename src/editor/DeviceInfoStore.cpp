// Storing the editor's values back into the configuration image.

#include "ControlBinding.h"
#include "DeviceInfoUnit.h"
#include "EditorGrid.h"
#include "Errors.h"
#include "ImageCodec.h"
#include "StoreError.h"
#include "WorkTable.h"
#include "WorkTables.h"

#include <QTabWidget>

namespace tkm {

void TDeviceInfoForm::Store() {
    ByteImage stored;
    ByteImage* workingCopy = nullptr;
    try {
        switch (loadedFormat_) {
        case ImageFormat::Kbx: {
            KbxEdit edit;
            ReadSettings(panelKBX_, edit.settings, KbxControls());
            edit.keys = KeyRowsOf(*tableKeys_);
            workingCopy = &state_.kbxCopy;
            stored = StoreKbxImage(*workingCopy, edit);
            break;
        }
        case ImageFormat::CallPanel: {
            CallPanelEdit edit;
            ReadSettings(panelMK510_, edit.settings, CallPanelControls());
            edit.flats = CallPanelFlatsOf(*tableRooms_);
            edit.keys = KeyRowsOf(*tableKeys_);
            workingCopy = &state_.callPanelCopy;
            stored = StoreCallPanelImage(*workingCopy, edit);
            break;
        }
        case ImageFormat::Ks700: {
            Ks700Edit edit;
            ReadSettings(panelKS700_, edit.settings, Ks700Controls());
            edit.flats = Ks700FlatsOf(*tableRooms_);
            edit.keys = KeyRowsOf(*tableKeys_);
            workingCopy = &state_.ks700Copy;
            stored = StoreKs700Image(*workingCopy, edit);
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

void TDeviceInfoForm::turnTo(const StoreTarget& target) {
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
