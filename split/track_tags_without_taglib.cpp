// A build without TagLib (COUPILO_WITH_TAGLIB=OFF) writes no track tags:
// mp3coupilo-cli refuses split --tag there, so no run asks for them. These
// answer "no tags": nothing read, an empty ID3v2 tag, an ID3v1 buffer that
// holds no tag.
#include "split/track_tags.h"

namespace coupilo::split {

SourceTags ReadSourceTags(const std::filesystem::path&) { return {}; }

TrackTagFields TagsForTrack(const SourceTags&, const cuts::CutPoint*, int trackNumber, int trackCount,
                            const std::string&, const std::string&, const std::string&) {
    TrackTagFields fields;
    fields.trackNumber = trackNumber;
    fields.trackCount = trackCount;
    return fields;
}

std::vector<std::uint8_t> RenderId3v2Tag(const TrackTagFields&) { return {}; }

mp3::Id3v1Tag RenderId3v1Tag(const TrackTagFields&) { return {}; }

}  // namespace coupilo::split
