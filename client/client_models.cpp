/*
 * Builds the two song lists, each with its own set of columns.
 */
#include "client/client_models.h"

namespace vinylo::client {

ClientModels::ClientModels()
    : searchResults(SongListModel::SearchResultColumns()),
      requestedSongs(SongListModel::RequestedSongColumns()) {}

}  // namespace vinylo::client
