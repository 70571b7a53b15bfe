#pragma once
// The two fixed vocabularies of annotation records: gene types (the GTF
// attribute "gene_type") and annotation tags (the attribute "tag"). Records
// keep the codes, and the binary cache stores them, so every code is fixed:
// a cache written by one build must mean the same to another.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace tessaly::tags {

// Gene type codes: rows 0..39 in byte order of their names, then the type the
// program gives to its own records of unannotated segments.
enum class GeneType : std::uint8_t {
    IG_C_gene = 0,
    IG_C_pseudogene = 1,
    IG_D_gene = 2,
    IG_J_gene = 3,
    IG_J_pseudogene = 4,
    IG_V_gene = 5,
    IG_V_pseudogene = 6,
    IG_pseudogene = 7,
    Mt_rRNA = 8,
    Mt_tRNA = 9,
    TEC = 10,
    TR_C_gene = 11,
    TR_D_gene = 12,
    TR_J_gene = 13,
    TR_J_pseudogene = 14,
    TR_V_gene = 15,
    TR_V_pseudogene = 16,
    artifact = 17,
    lncRNA = 18,
    miRNA = 19,
    misc_RNA = 20,
    processed_pseudogene = 21,
    protein_coding = 22,
    pseudogene = 23,
    rRNA = 24,
    rRNA_pseudogene = 25,
    ribozyme = 26,
    sRNA = 27,
    scRNA = 28,
    scaRNA = 29,
    snRNA = 30,
    snoRNA = 31,
    transcribed_processed_pseudogene = 32,
    transcribed_unitary_pseudogene = 33,
    transcribed_unprocessed_pseudogene = 34,
    translated_processed_pseudogene = 35,
    translated_unprocessed_pseudogene = 36,
    unitary_pseudogene = 37,
    unprocessed_pseudogene = 38,
    vault_RNA = 39,
    unannotated_segment = 40,
};

inline constexpr std::size_t GENE_TYPE_COUNT = 41;
inline constexpr std::size_t TAG_COUNT = 77;

// A process-wide read-only table, built on its first use (a concurrent first
// use waits for it) and never freed.
template <class Value>
class LazyTable {
public:
    using Map = std::unordered_map<std::string_view, Value>;
    using Builder = Map (*)();

    constexpr explicit LazyTable(Builder build) : build_(build) {}

    // The whole table.
    [[nodiscard]] const Map& map() const {
        // Held for the life of the process, like the texts it points into.
        std::call_once(once_, [this] { table_ = new Map(build_()); });
        return *table_;
    }

    // The value of `name` (compared byte for byte), or nothing.
    [[nodiscard]] std::optional<Value> lookup(std::string_view name) const {
        const Map& table = map();
        auto it = table.find(name);
        if (it == table.end()) return std::nullopt;
        return it->second;
    }

private:
    Builder build_;
    mutable std::once_flag once_;
    mutable const Map* table_ = nullptr;
};

// Gene type name -> code (0..40).
extern const LazyTable<std::uint8_t> GENE_STR_TO_INT;
// Tag name -> description. Only the names matter: they are the tag vocabulary.
extern const LazyTable<std::string_view> TAG_TABLE;
// Tag name -> code: the position of the name among all tag names in byte order.
extern const LazyTable<std::uint8_t> TAG_TO_INT_TABLE;

// The gene type of `name`, or nothing when the name is not in the vocabulary.
[[nodiscard]] std::optional<GeneType> gene_type_of(std::string_view name);
// The tag code of `name`, or nothing when the name is not in the vocabulary.
[[nodiscard]] std::optional<std::uint8_t> tag_code_of(std::string_view name);

}  // namespace tessaly::tags
