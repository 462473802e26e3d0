/*
 * Turns a chosen song into a protocol message, sends it on the client socket and reports the
 * outcome as a status text. Each song field and the nickname from the settings are converted to
 * GBK before the message is built. The result list is only read; the requested list is changed by
 * new requests, removals and clearing.
 */
#include "client/search/song_requests.h"

#include <string>

#include "client/client_settings.h"
#include "client/search/search_texts.h"
#include "client/search/song_list_model.h"
#include "platform/client_socket.h"
#include "platform/gbk_text.h"
#include "protocol/client_messages.h"

namespace vinylo::client {
namespace {

protocol::SongRequestFields Fields(const SongRecord& song, const QString& nickname) {
    return {.coverUrl = platform::ToGbk(song.coverUrl),
            .nickname = platform::ToGbk(nickname),
            .playUrl = platform::ToGbk(song.playUrl),
            .title = platform::ToGbk(song.title),
            .singer = platform::ToGbk(song.singer)};
}

QString Outcome(bool sent, const QString& title) {
    if (!sent)
        return QString::fromUtf16(texts::kRequestFailed);
    return QString::fromUtf16(texts::kRequestedBefore) + title +
           QString::fromUtf16(texts::kRequestedAfter);
}

}  // namespace

SongRequests::SongRequests(SongListModel& results, SongListModel& requested,
                           const ClientSettings& settings, platform::ClientSocket& socket,
                           QObject* parent)
    : QObject(parent),
      results_(results),
      requested_(requested),
      settings_(settings),
      socket_(socket) {}

bool SongRequests::Send(const std::string& message) {
    // The message bytes are copied with their explicit length, so embedded zero bytes are kept.
    return socket_.Send(QByteArray(message.data(), static_cast<qsizetype>(message.size())));
}

void SongRequests::RequestResult(int row) {
    if (!results_.HasRow(row))
        return;
    const SongRecord song = results_.SongAt(row);
    const bool sent = Send(protocol::BuildSongRequest(Fields(song, settings_.nickname())));
    emit resultRequested(Outcome(sent, song.title));
    // Row 0 puts the newest request first. The song was taken by value above, so later changes to
    // the result list do not touch this row.
    requested_.Insert(0, song);
}

void SongRequests::RepeatRequest(int row) {
    if (!requested_.HasRow(row))
        return;
    const SongRecord song = requested_.SongAt(row);
    const bool sent = Send(protocol::BuildRepeatSongRequest(Fields(song, settings_.nickname())));
    emit repeatRequested(Outcome(sent, song.title));
}

void SongRequests::Remove(int row) {
    requested_.Remove(row);
}

void SongRequests::Clear() {
    requested_.Clear();
}

}  // namespace vinylo::client
