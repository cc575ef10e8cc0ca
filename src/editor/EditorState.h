#pragma once
// The configuration image and the editor's working state. One of each lives for the whole
// program: the transfer commands fill the image, the editor loads it, edits it and stores it back.

#include "image/ImageGeometry.h"

namespace tkm {

struct ConfigurationState {
    // The configuration image: one device's memory, of whatever length the medium gave.
    ByteImage image;

    // Working copies of the last loaded image of each layout, in image layout. Bytes that no
    // control names are carried from here into the stored image (the firmware replacement
    // writes a new program identifier into the call-panel copy).
    ByteImage kbxCopy, callPanelCopy, ks700Copy;

    // Flats of the call panel being edited (by its model).
    int flatCount = 0;
    // Set by the program-code identification; selects the call-code rule of one firmware.
    int programVersion = 0;

    // Set when the firmware replacement has written a new program identifier into the
    // call-panel copy: the store that follows carries it into the image, and whoever keeps
    // that image records the change as the firmware's.
    bool firmwareIdentifierChanged = false;
};

} // namespace tkm
