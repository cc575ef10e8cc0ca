#include "ImageCodec.h"

#include "LayoutHelpers.h"

namespace tkm {

namespace layout {

ByteImage editableCopy(std::span<const uint8_t> image) {
    if (image.size() != geometry::ImageSize)
        throw AppError("Некорректная длина данных КФ = " + std::to_string(image.size()));
    return ByteImage(image.begin(), image.end());
}

} // namespace layout

EditorContents LoadImage(std::span<const uint8_t> image, int programVersion) {
    layout::editableCopy(image); // refuses a wrong length before anything else
    EditorContents contents;
    switch (RecogniseFormat(image)) {
    case ImageFormat::Kbx:
        contents = LoadKbxImage(image);
        break;
    case ImageFormat::CallPanel:
        return LoadCallPanelImage(image, programVersion);
    case ImageFormat::Ks700:
        contents = LoadKs700Image(image);
        break;
    case ImageFormat::Unknown:
        throw AppError("Неизвестный формат");
    }
    contents.programVersion = programVersion;
    return contents;
}

ByteImage StoreImage(std::span<const uint8_t> workingCopy, const EditorContents& contents) {
    return std::visit(
        [&](const auto& edit) -> ByteImage {
            using E = std::decay_t<decltype(edit)>;
            if constexpr (std::is_same_v<E, KbxEdit>)
                return StoreKbxImage(workingCopy, edit);
            else if constexpr (std::is_same_v<E, CallPanelEdit>)
                return StoreCallPanelImage(workingCopy, edit);
            else
                return StoreKs700Image(workingCopy, edit);
        },
        contents.edit);
}

} // namespace tkm
