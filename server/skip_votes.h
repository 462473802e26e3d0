#pragma once

#include <QString>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vinylo::server {

// Vote-to-skip: the members who voted to cut the song playing, one vote each,
// in the order they voted.
class SkipVotes {
public:
    // False when this member has voted already.
    bool Vote(const QString& address, std::string nickname) {
        if (Has(address))
            return false;
        votes_.emplace_back(address, std::move(nickname));
        return true;
    }
    // A member who left takes its vote back; true when it had one.
    bool Withdraw(const QString& address) {
        const auto it = std::find_if(votes_.begin(), votes_.end(),
                                     [&](const auto& vote) { return vote.first == address; });
        if (it == votes_.end())
            return false;
        votes_.erase(it);
        return true;
    }
    bool Has(const QString& address) const {
        return std::any_of(votes_.begin(), votes_.end(),
                           [&](const auto& vote) { return vote.first == address; });
    }
    void Clear() { votes_.clear(); }
    int count() const { return static_cast<int>(votes_.size()); }
    // The nickname of the latest vote still counted; empty without votes.
    std::string LatestVoter() const {
        return votes_.empty() ? std::string() : votes_.back().second;
    }

private:
    std::vector<std::pair<QString, std::string>> votes_;
};

}  // namespace vinylo::server
