#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace vinylo::server {

// The rules of the party the host can turn on; each is off by default, and
// with all of them off the room behaves as designed.
struct PartyRuleValues {
    static constexpr int kNoRepeatOff = -1;
    // The most played songs a request is compared with.
    static constexpr int kMaxNoRepeat = 1000;

    // Vote-to-skip: a member's cut is a vote for the song playing, and the
    // song is cut when the votes reach max(2, ceil(voteSkip x members)).
    // 0: off (a cut cuts at once); otherwise a share in (0, 1].
    double voteSkip = 0;
    // Fair share: the queue takes the requesters in turn, each in their own
    // order.
    bool fairQueue = false;
    // No repeats: kNoRepeatOff, or N >= 0: a song already waiting is
    // refused, and with N > 0 also one among the last N played.
    int noRepeat = kNoRepeatOff;

    bool voteSkipOn() const { return voteSkip > 0; }
    bool noRepeatOn() const { return noRepeat >= 0; }
    bool AllOff() const { return !voteSkipOn() && !fairQueue && !noRepeatOn(); }
    bool operator==(const PartyRuleValues&) const = default;
};

// What one source (server.ini, the command line, a saved queue) says about
// the rules; a rule it leaves unset keeps its value.
struct PartyRuleChoices {
    std::optional<double> voteSkip;
    std::optional<bool> fairQueue;
    std::optional<int> noRepeat;

    void ApplyTo(PartyRuleValues& values) const;
};

// The texts of the command line and of server.ini. Unset when the text is
// not one: a vote share is "0" (off) or a number in (0, 1] ("0.5", "50%");
// no-repeat is "off" or a count 0..kMaxNoRepeat; a switch is on/off,
// true/false, yes/no or 1/0.
std::optional<double> ParseVoteSkip(const QString& text);
std::optional<int> ParseNoRepeat(const QString& text);
std::optional<bool> ParseSwitch(const QString& text);
QString VoteSkipText(double share);  // "0.5", "0" when off
QString NoRepeatText(int count);     // "20", "off"

// Each rule in force in a line of its own, for --limits and the log.
QStringList DescribePartyRules(const PartyRuleValues& values);

// The rules in force in this room: one small object that the song queue
// reads, the settings panel edits and the saved queue keeps.
class PartyRules : public QObject {
    Q_OBJECT

public:
    explicit PartyRules(PartyRuleValues values = {}, QObject* parent = nullptr);

    const PartyRuleValues& values() const { return values_; }
    // Signals `changed` when anything differs. Values outside their ranges
    // are brought into them.
    void Set(PartyRuleValues values);

    // The votes that cut the song playing among `members` present; 0 when
    // vote-to-skip is off.
    int VotesNeeded(int members) const;

signals:
    void changed();

private:
    PartyRuleValues values_;
};

}  // namespace vinylo::server
