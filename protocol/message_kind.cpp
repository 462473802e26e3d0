/*
 * Maps each message kind to its wire code and display name through two constant tables, one per
 * direction, whose row i describes enum value i. Lookups by kind index straight into the table.
 * Lookups by code scan the rows and compare exact text. Compile-time checks tie the row order to
 * the enum order, so adding a kind means adding its row at the matching position.
 */
#include "protocol/message_kind.h"

#include <array>

namespace vinylo::protocol {
namespace {

template <typename Kind>
struct KindInfo {
    Kind kind;
    std::string_view code;
    std::string_view name;
};

// Client and server codes overlap ("1" and "77" appear in both), so a code has meaning only with
// its direction, and each table is searched on its own.
constexpr std::array<KindInfo<ClientKind>, 6> kClientKinds{{
    {ClientKind::ChatText, "1", "ChatText"},
    {ClientKind::SongRequest, "10", "SongRequest"},
    {ClientKind::PictureFile, "47", "PictureFile"},
    {ClientKind::RepeatSongRequest, "49", "RepeatSongRequest"},
    {ClientKind::CutSongRequest, "76", "CutSongRequest"},
    {ClientKind::PictureShare, "77", "PictureShare"},
}};

constexpr std::array<KindInfo<ServerKind>, 14> kServerKinds{{
    {ServerKind::NameAssigned, "1", "NameAssigned"},
    {ServerKind::UserPresent, "2", "UserPresent"},
    {ServerKind::ChatLine, "3", "ChatLine"},
    {ServerKind::Announcement, "4", "Announcement"},
    {ServerKind::UserGone, "5", "UserGone"},
    {ServerKind::NameChanged, "6", "NameChanged"},
    {ServerKind::YourAddress, "7", "YourAddress"},
    {ServerKind::Muted, "8", "Muted"},
    {ServerKind::Unmuted, "9", "Unmuted"},
    {ServerKind::PictureLine, "77", "PictureLine"},
    {ServerKind::CoverPicture, "87", "CoverPicture"},
    {ServerKind::QueueLow, "88", "QueueLow"},
    {ServerKind::NowPlaying, "89", "NowPlaying"},
    {ServerKind::SongCut, "91", "SongCut"},
}};

// The tables are indexed by the enum: keep their rows in enum order.
template <typename Table>
constexpr bool InEnumOrder(const Table& table) {
    // Runs at compile time: a row out of place fails the build at the static_asserts below instead
    // of making CodeOf return another kind's code.
    for (size_t i = 0; i < table.size(); ++i) {
        if (static_cast<size_t>(table[i].kind) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InEnumOrder(kClientKinds));
static_assert(InEnumOrder(kServerKinds));

template <typename Table, typename Kind>
const auto& InfoOf(const Table& table, Kind kind) {
    // Indexing is valid because row i holds kind i. For example, ServerKind::Muted has value 7,
    // which reads row 7 and code "8".
    return table[static_cast<size_t>(kind)];
}

template <typename Table>
auto FromCode(const Table& table, std::string_view code) -> std::optional<decltype(table[0].kind)> {
    // A linear scan over at most 14 rows. A code with no exact match, such as "08", falls through
    // to nullopt.
    for (const auto& info : table) {
        if (info.code == code) {
            return info.kind;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view CodeOf(ClientKind kind) {
    return InfoOf(kClientKinds, kind).code;
}
std::string_view CodeOf(ServerKind kind) {
    return InfoOf(kServerKinds, kind).code;
}
std::string_view NameOf(ClientKind kind) {
    return InfoOf(kClientKinds, kind).name;
}
std::string_view NameOf(ServerKind kind) {
    return InfoOf(kServerKinds, kind).name;
}

std::optional<ClientKind> ClientKindFromCode(std::string_view code) {
    return FromCode(kClientKinds, code);
}
std::optional<ServerKind> ServerKindFromCode(std::string_view code) {
    return FromCode(kServerKinds, code);
}

}  // namespace vinylo::protocol
