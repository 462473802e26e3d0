/*
 * Converts a QueueState to and from a JSON document holding the format name and version, the rules
 * in force and as configured, the playing song with its position, the waiting queue and the played
 * list. Song texts are GBK bytes. Each is written as UTF-8 text when it survives the round trip,
 * or otherwise as base64 of the raw bytes, and reading turns either form back into the same GBK.
 * Decoding checks format and version first; a Reader then goes through every field keeping only
 * the first problem, and any problem leaves the whole state unset.
 */
#include "server/queue_state.h"

#include <QByteArray>
#include <nlohmann/json.hpp>

#include "protocol/gbk.h"

namespace vinylo::server {
namespace {

using Json = nlohmann::ordered_json;

// Decoding refuses any other format name, and any other version, naming both numbers in the
// reason.
constexpr const char* kFormat = "vinylo-server-queue";
constexpr int kVersion = 1;

// Bytes that GBK-to-UTF-8 and back reproduce exactly are stored as readable UTF-8. Any others are
// stored as {"gbk_base64": ...}, so no byte is lost. Reader::Text turns both forms back into the
// same bytes.
Json TextOf(const std::string& gbk) {
    const std::string utf8 = protocol::GbkToUtf8(gbk);
    if (protocol::Utf8ToGbk(utf8) == gbk)
        return utf8;
    const QByteArray base64 = QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size())).toBase64();
    return Json{{"gbk_base64", base64.toStdString()}};
}

Json RulesOf(const PartyRuleValues& rules) {
    return Json{{"vote_skip", rules.voteSkip},
                {"fair_queue", rules.fairQueue},
                {"no_repeat", rules.noRepeat}};
}

// Every text of the song goes through TextOf; `from` is a QString and is written as its UTF-8.
Json SongOf(const QueuedSong& song) {
    return Json{{"requester", TextOf(song.requester)}, {"title", TextOf(song.title)},
                {"singer", TextOf(song.singer)},       {"url", TextOf(song.url)},
                {"cover", TextOf(song.cover)},         {"from", song.from.toStdString()}};
}

// Reading: each step says what it found wrong, the first problem stops it.
class Reader {
public:
    explicit Reader(const RoomLimits& limits) : limits_(limits) {}

    const QString& problem() const { return problem_; }
    bool Failed() const { return !problem_.isEmpty(); }

    // Only the first failure is kept, so the reason names what broke first rather than a
    // consequence of it.
    void Fail(const QString& why) {
        if (problem_.isEmpty())
            problem_ = why;
    }

    // Returns the GBK bytes of a field, converted from plain UTF-8 or decoded from base64. Base64
    // decoding aborts on any bad character instead of skipping it. A field over maxBytes fails but
    // its bytes are still returned, so callers look at Failed, not at the value.
    std::string Text(const Json& object, const char* name, std::size_t maxBytes) {
        const auto it = object.find(name);
        if (it == object.end()) {
            Fail(QStringLiteral("a song without \"%1\"").arg(QLatin1String(name)));
            return {};
        }
        std::string gbk;
        if (it->is_string()) {
            gbk = protocol::Utf8ToGbk(it->get_ref<const std::string&>());
        } else if (it->is_object() && it->size() == 1 && it->contains("gbk_base64") &&
                   (*it)["gbk_base64"].is_string()) {
            const std::string& text = (*it)["gbk_base64"].get_ref<const std::string&>();
            const auto decoded = QByteArray::fromBase64Encoding(
                QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                Fail(QStringLiteral("\"%1\" is not base64").arg(QLatin1String(name)));
                return {};
            }
            gbk = decoded.decoded.toStdString();
        } else {
            Fail(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(name)));
            return {};
        }
        // The length is measured in GBK bytes, after decoding.
        if (gbk.size() > maxBytes)
            Fail(QStringLiteral("\"%1\" is longer than a request may be").arg(QLatin1String(name)));
        return gbk;
    }

    // All five texts are read even after one fails, and only the first failure is reported. They
    // are held to the room's request limits, so a restored song is no longer than a request could
    // be.
    QueuedSong Song(const Json& json) {
        if (!json.is_object()) {
            Fail(QStringLiteral("a song that is not an object"));
            return {};
        }
        QueuedSong song;
        const std::size_t text = limits_.maxSongTextBytes;
        const std::size_t url = limits_.maxSongUrlBytes;
        song.requester = Text(json, "requester", text);
        song.title = Text(json, "title", text);
        song.singer = Text(json, "singer", text);
        song.url = Text(json, "url", url);
        song.cover = Text(json, "cover", url);
        const auto from = json.find("from");
        if (from != json.end()) {
            // `from` may be absent; when present it must be a string of at most 64 bytes.
            if (!from->is_string() || from->get_ref<const std::string&>().size() > 64)
                Fail(QStringLiteral("\"from\" is not an address"));
            else
                song.from = QString::fromStdString(from->get<std::string>());
        }
        return song;
    }

    // A missing or wrongly typed field fails the whole block. vote_skip may be any JSON number, so
    // an integer 1 reads as 1.0. no_repeat must be an integer, and its range is checked on the
    // long long before it is narrowed to int, so 5000000000 fails instead of wrapping.
    PartyRuleValues Rules(const Json& root, const char* name) {
        PartyRuleValues rules;
        const auto it = root.find(name);
        if (it == root.end() || !it->is_object()) {
            Fail(QStringLiteral("no \"%1\"").arg(QLatin1String(name)));
            return rules;
        }
        const Json& json = *it;
        const auto vote = json.find("vote_skip");
        const auto fair = json.find("fair_queue");
        const auto repeat = json.find("no_repeat");
        if (vote == json.end() || !vote->is_number() || fair == json.end() || !fair->is_boolean() ||
            repeat == json.end() || !repeat->is_number_integer()) {
            Fail(QStringLiteral("\"%1\" does not read").arg(QLatin1String(name)));
            return rules;
        }
        rules.voteSkip = vote->get<double>();
        rules.fairQueue = fair->get<bool>();
        const auto noRepeat = repeat->get<long long>();
        // The negated range test also fails a NaN share; no_repeat runs from -1 (off) to
        // kMaxNoRepeat.
        if (!(rules.voteSkip >= 0 && rules.voteSkip <= 1) ||
            noRepeat < PartyRuleValues::kNoRepeatOff || noRepeat > PartyRuleValues::kMaxNoRepeat) {
            Fail(QStringLiteral("\"%1\" out of range").arg(QLatin1String(name)));
            return {};
        }
        rules.noRepeat = static_cast<int>(noRepeat);
        return rules;
    }

private:
    const RoomLimits& limits_;
    QString problem_;
};

}  // namespace

// ordered_json keeps insertion order, so the keys appear in the file in the order they are set
// here.
std::string EncodeQueueState(const QueueState& state) {
    Json root = Json::object();
    root["format"] = kFormat;
    root["version"] = kVersion;
    root["rules"] = RulesOf(state.rules);
    root["configured"] = RulesOf(state.configured);
    if (state.playing) {
        root["playing"] = Json{{"song", SongOf(*state.playing)},
                               {"position_ms", std::max<qint64>(0, state.positionMs)}};
    } else {
        root["playing"] = nullptr;
    }
    Json queue = Json::array();
    for (const QueuedSong& song : state.waiting)
        queue.push_back(SongOf(song));
    root["queue"] = std::move(queue);
    Json played = Json::array();
    for (const RepeatGuard::PlayedSong& song : state.played) {
        played.push_back(Json{{"url", TextOf(song.url)},
                              {"title", TextOf(song.title)},
                              {"singer", TextOf(song.singer)}});
    }
    root["played"] = std::move(played);
    // One space of indent per level; ensure_ascii false keeps non-ASCII text as it is, and the
    // replace handler writes invalid UTF-8 as U+FFFD instead of throwing. The file ends with a
    // newline.
    return root.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

DecodedQueueState DecodeQueueState(std::string_view bytes, const RoomLimits& limits) {
    // No callback and exceptions off: a syntax error gives a discarded value instead of throwing.
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return {std::nullopt, QStringLiteral("not a JSON object")};
    const auto format = root.find("format");
    // A format that is not a string simply compares unequal to kFormat.
    if (format == root.end() || *format != kFormat)
        return {std::nullopt, QStringLiteral("not a Vinylo queue")};
    const auto version = root.find("version");
    if (version == root.end() || !version->is_number_integer())
        return {std::nullopt, QStringLiteral("no version")};
    // The reason shows the version found as JSON text: a file with version 2 gives "version 2,
    // this server reads 1".
    if (*version != kVersion) {
        return {std::nullopt, QStringLiteral("version %1, this server reads %2")
                                  .arg(QString::fromStdString(version->dump()))
                                  .arg(kVersion)};
    }

    Reader reader(limits);
    QueueState state;
    // Both rule blocks are read even if the first one fails; Fail keeps the first reason.
    state.rules = reader.Rules(root, "rules");
    state.configured = reader.Rules(root, "configured");

    const auto playing = root.find("playing");
    // `playing` must be present: null means nothing was playing, and an object must hold the song
    // and a non-negative integer position.
    if (playing == root.end()) {
        reader.Fail(QStringLiteral("no \"playing\""));
    } else if (!playing->is_null()) {
        const auto song = playing->find("song");
        const auto position = playing->find("position_ms");
        if (!playing->is_object() || song == playing->end() || position == playing->end() ||
            !position->is_number_integer() || position->get<long long>() < 0) {
            reader.Fail(QStringLiteral("\"playing\" does not read"));
        } else {
            state.playing = reader.Song(*song);
            state.positionMs = position->get<qint64>();
        }
    }

    const auto queue = root.find("queue");
    // The queue is capped at kMaxStateSongs entries before any song is read, and reading stops at
    // the first bad song.
    if (queue == root.end() || !queue->is_array() || queue->size() > kMaxStateSongs) {
        reader.Fail(QStringLiteral("\"queue\" does not read"));
    } else {
        for (const Json& song : *queue) {
            state.waiting.push_back(reader.Song(song));
            if (reader.Failed())
                break;
        }
    }

    const auto played = root.find("played");
    if (played == root.end() || !played->is_array() ||
        played->size() > static_cast<size_t>(PartyRuleValues::kMaxNoRepeat)) {
        reader.Fail(QStringLiteral("\"played\" does not read"));
    } else {
        for (const Json& song : *played) {
            if (!song.is_object()) {
                reader.Fail(QStringLiteral("a played song that is not an object"));
                break;
            }
            // A braced list is evaluated left to right, so a missing url is reported before a
            // missing title or singer.
            state.played.push_back({reader.Text(song, "url", limits.maxSongUrlBytes),
                                    reader.Text(song, "title", limits.maxSongTextBytes),
                                    reader.Text(song, "singer", limits.maxSongTextBytes)});
        }
    }
    // Any failure anywhere discards everything read: a state is returned only whole.
    if (reader.Failed())
        return {std::nullopt, reader.problem()};
    return {std::move(state), {}};
}

}  // namespace vinylo::server
