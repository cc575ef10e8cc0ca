#pragma once
// Which rows of an image's keys table hold a given key, without building the editor's values.
//
// A 16-digit ROM id is cut for each layout as touching that key on the reader adds it to the
// layout's keys page (keyFromRomId); any other text is taken as typed. A row matches when its
// key text, as the editor shows it, equals that text ignoring case; free slots never match.
// An image the editor refuses to load (wrong length, unknown format, model or program code, an
// unreadable KS700 door code) gives no result at all, so a caller can count it apart.

#include "image/FormatRecognition.h"
#include "image/ImageGeometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tkm {

struct KeyRowMatch {
    int row = 0;             // 1-based row of the keys table, as the editor lists it
    std::optional<int> flat; // the row's [№]; none for the door controller
    bool operator==(const KeyRowMatch&) const = default;
};

struct ImageKeyMatches {
    ImageFormat format = ImageFormat::Unknown;
    const PanelModel* model = nullptr; // the call panel's model; null for the other layouts
    std::vector<KeyRowMatch> rows;     // in table order
};

class KeyMatcher {
  public:
    explicit KeyMatcher(std::string_view key);

    // The key text a keys table of `format` would have to hold.
    std::string keyFor(ImageFormat format) const;

    // The matching rows of `image`; nothing when the editor would not load the image.
    std::optional<ImageKeyMatches> find(std::span<const uint8_t> image) const;

  private:
    std::vector<KeyRowMatch> findInKbx(std::span<const uint8_t> image) const;
    std::vector<KeyRowMatch> findInCallPanel(const ByteImage& payload, int flats) const;
    std::vector<KeyRowMatch> findInKs700(std::span<const uint8_t> image) const;

    std::string key_;
    // The slot contents that match, per layout; none when no slot of that layout can match.
    std::optional<uint32_t> kbxSlot_;
    std::optional<uint32_t> callPanelSlot_;
    std::optional<std::array<uint8_t, 8>> ks700Id_; // in text order: CRC, serial, family
};

} // namespace tkm
