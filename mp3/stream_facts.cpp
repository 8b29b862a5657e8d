/*
 * Unpacks one header word into the stream's facts without testing it, so callers pass a word
 * already known to be a frame header.
 */
#include "mp3/stream_facts.h"

namespace coupilo::mp3 {

StreamFacts FactsOfHeader(FrameHeader audio, std::uint64_t firstFrameOffset) {
    StreamFacts facts;
    facts.bitRateIndex = BitRateIndexOf(audio);
    facts.bitRateKbps = BitRateKbpsOf(audio);
    // Not necessarily where `audio` lies: an Info frame may stand here, with `audio` after it.
    facts.firstFrameOffset = firstFrameOffset;
    facts.version = VersionOf(audio);
    facts.layerBits = LayerBitsOf(audio);
    facts.samplingRateIndex = SamplingIndexOf(audio);
    facts.channelMode = ChannelModeOf(audio);
    return facts;
}

}  // namespace coupilo::mp3
