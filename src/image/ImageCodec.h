#pragma once
// Loading a configuration image into editor values and storing edited values back.
//
// Loading raises AppError with the text the user sees for an image that cannot be edited
// (wrong length, unknown format or product code, unknown program code, an unreadable KS700
// door code). Soft findings come back as warnings in order.
//
// Storing checks the values in a fixed order and raises StoreError (which tells where to take
// the user) at the first failure; the input bytes are never changed. On success it returns the
// new image. The `workingCopy` is the image as loaded (with whatever the firmware replacement
// copied into it since): bytes no control names are carried over from it.

#include "image/EditorContents.h"
#include "image/ImageGeometry.h"

#include <cstdint>
#include <span>

namespace tkm {

// Any layout: checks the length, recognises the format and calls the matching decoder.
// `programVersion` is the number kept from the previous call-panel load (0 at start).
EditorContents loadImage(std::span<const uint8_t> image, int programVersion);

EditorContents loadKbxImage(std::span<const uint8_t> image);
EditorContents loadCallPanelImage(std::span<const uint8_t> image, int programVersion);
EditorContents loadKs700Image(std::span<const uint8_t> image);

// Stores by the layout of `contents.edit`.
ByteImage storeImage(std::span<const uint8_t> workingCopy, const EditorContents& contents);

ByteImage storeKbxImage(std::span<const uint8_t> workingCopy, const KbxEdit& edit);
ByteImage storeCallPanelImage(std::span<const uint8_t> workingCopy, const CallPanelEdit& edit);
ByteImage storeKs700Image(std::span<const uint8_t> workingCopy, const Ks700Edit& edit);

// A call panel's program code identifier as the payload holds it (payload bytes 5..9).
void setProgramIdentifier(std::span<uint8_t> callPanelImage, std::span<const uint8_t, 5> glyphs);

} // namespace tkm
