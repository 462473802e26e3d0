/*
 * Keeps the page between 1 and the largest int and picks the music source by picker index;
 * out-of-range input leaves both unchanged.
 */
#include "client/search/search_state.h"

#include <limits>

namespace vinylo::client {

void SearchState::NextPage() {
    if (page_ < std::numeric_limits<int>::max())
        ++page_;
}

void SearchState::PreviousPage() {
    if (page_ > 1)
        --page_;
}

void SearchState::ChooseSource(int index) {
    if (index < 0 || index >= static_cast<int>(kMusicSources.size()))
        return;
    source_ = QString::fromLatin1(kMusicSources[static_cast<size_t>(index)].type);
}

}  // namespace vinylo::client
