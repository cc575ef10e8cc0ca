/*
 * Dispatches a whole image to the decoder and encoder of its layout. loadImage checks the length,
 * recognises the format and picks a loader. storeImage picks the encoder by which alternative the
 * contents hold.
 */
#include "image/ImageCodec.h"

#include "image/LayoutHelpers.h"

namespace tkm {

namespace layout {

ByteImage editableCopy(std::span<const uint8_t> image) {
    if (image.size() != geometry::ImageSize)
        throw AppError("Некорректная длина данных КФ = " + std::to_string(image.size()));
    return ByteImage(image.begin(), image.end());
}

} // namespace layout

EditorContents loadImage(std::span<const uint8_t> image, int programVersion) {
    layout::editableCopy(image); // refuses a wrong length before anything else
    EditorContents contents;
    switch (recogniseFormat(image)) {
    case ImageFormat::Kbx:
        contents = loadKbxImage(image);
        break;
    // The call panel loader takes programVersion itself and its result is returned as is; the
    // other loaders' contents get programVersion set below.
    case ImageFormat::CallPanel:
        return loadCallPanelImage(image, programVersion);
    case ImageFormat::Ks700:
        contents = loadKs700Image(image);
        break;
    case ImageFormat::Unknown:
        throw AppError("Неизвестный формат");
    }
    contents.programVersion = programVersion;
    return contents;
}

ByteImage storeImage(std::span<const uint8_t> workingCopy, const EditorContents& contents) {
    return std::visit(
        [&](const auto& edit) -> ByteImage {
            using E = std::decay_t<decltype(edit)>;
            // Chosen by the alternative held in contents.edit, so the encoder matches the kind of
            // edit the contents carry.
            if constexpr (std::is_same_v<E, KbxEdit>)
                return storeKbxImage(workingCopy, edit);
            else if constexpr (std::is_same_v<E, CallPanelEdit>)
                return storeCallPanelImage(workingCopy, edit);
            else
                return storeKs700Image(workingCopy, edit);
        },
        contents.edit);
}

} // namespace tkm
