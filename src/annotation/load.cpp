#include "annotation/load.hpp"

#include "gff/reader.hpp"

namespace tessaly::annotation {

Outcome<std::vector<types::TaggedIntervalMeta>> parse_intervals(std::int32_t, bool, const std::filesystem::path&) {
    return LoadError::decode("not yet");
}
std::vector<types::TaggedIntervalMeta> reader_to_intervals(gff::Reader&, std::int32_t, bool) { return {}; }
Outcome<Annotation> load_binary_annotation(const std::filesystem::path&) { return LoadError::decode("not yet"); }
Outcome<Annotation> load_annotation(const std::filesystem::path&, std::int32_t, bool) {
    return LoadError::decode("not yet");
}
Annotation build_annotation(std::vector<types::TaggedIntervalMeta>) { return {}; }

}  // namespace tessaly::annotation
