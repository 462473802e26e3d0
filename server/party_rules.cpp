/*
 * Parses, describes and holds the three party rules: vote-to-skip, fair share and no repeats. The
 * Parse functions turn text into a value, or into nullopt when the text is not valid.
 * PartyRuleChoices lays only the rules that were given over a set of values. PartyRules keeps its
 * values clamped to range and emits changed only when they really differ. VotesNeeded turns the
 * vote share into a count of votes.
 */
#include "server/party_rules.h"

#include <algorithm>
#include <cmath>

namespace vinylo::server {

void PartyRuleChoices::ApplyTo(PartyRuleValues& values) const {
    // A rule that was not given leaves the value already in `values`.
    if (voteSkip)
        values.voteSkip = *voteSkip;
    if (fairQueue)
        values.fairQueue = *fairQueue;
    if (noRepeat)
        values.noRepeat = *noRepeat;
}

std::optional<double> ParseVoteSkip(const QString& text) {
    QString number = text.trimmed();
    double scale = 1;
    // "70%" gives 70 / 100 = 0.7, and "0.7" gives 0.7; "150%" gives 1.5 and is refused below.
    if (number.endsWith(QLatin1Char('%'))) {
        number.chop(1);
        scale = 100;
    }
    bool ok = false;
    // A second trim lets a space stand before the percent sign, as in "70 %".
    const double value = number.trimmed().toDouble(&ok) / scale;
    if (!ok || !std::isfinite(value) || value < 0 || value > 1)
        return std::nullopt;
    return value;
}

std::optional<int> ParseNoRepeat(const QString& text) {
    const QString trimmed = text.trimmed();
    // Only the word "off" turns the rule off; a negative number is refused.
    if (trimmed.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
        return PartyRuleValues::kNoRepeatOff;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    if (!ok || value < 0 || value > PartyRuleValues::kMaxNoRepeat)
        return std::nullopt;
    return value;
}

std::optional<bool> ParseSwitch(const QString& text) {
    // Matching is case-insensitive; any other word gives nullopt.
    const QString word = text.trimmed().toLower();
    for (const char* on : {"on", "true", "yes", "1"}) {
        if (word == QLatin1String(on))
            return true;
    }
    for (const char* off : {"off", "false", "no", "0"}) {
        if (word == QLatin1String(off))
            return false;
    }
    return std::nullopt;
}

QString VoteSkipText(double share) {
    // Four significant digits: 0.7 gives "0.7", and 2/3 gives "0.6667".
    return QString::number(share, 'g', 4);
}

QString NoRepeatText(int count) {
    return count < 0 ? QStringLiteral("off") : QString::number(count);
}

QStringList DescribePartyRules(const PartyRuleValues& values) {
    QStringList lines;
    lines << (values.voteSkipOn()
                  ? QStringLiteral("vote-to-skip                  on: a guest's cut is a vote; "
                                   "cut at max(2, %1 x members) votes (--vote-skip)")
                        .arg(VoteSkipText(values.voteSkip))
                  : QStringLiteral("vote-to-skip                  off: a guest's cut cuts at once "
                                   "(--vote-skip RATIO)"));
    lines << (values.fairQueue
                  ? QStringLiteral("fair share                    on: requesters take turns "
                                   "(--fair-queue)")
                  : QStringLiteral("fair share                    off: songs play in order of "
                                   "arrival (--fair-queue)"));
    // Three cases: off, refusing only songs already waiting, or also refusing the last N songs
    // played.
    if (!values.noRepeatOn()) {
        lines << QStringLiteral("no repeats                    off (--no-repeat N)");
    } else if (values.noRepeat == 0) {
        lines << QStringLiteral(
            "no repeats                    on: a song already waiting is "
            "refused (--no-repeat)");
    } else {
        lines << QStringLiteral(
                     "no repeats                    on: a song already waiting, or "
                     "among the last %1 played, is refused (--no-repeat)")
                     .arg(values.noRepeat);
    }
    return lines;
}

PartyRules::PartyRules(PartyRuleValues values, QObject* parent) : QObject(parent) {
    Set(values);
}

void PartyRules::Set(PartyRuleValues values) {
    // A NaN or negative share becomes 0, and a share above 1 becomes 1 on the next line.
    if (!std::isfinite(values.voteSkip) || values.voteSkip < 0)
        values.voteSkip = 0;
    values.voteSkip = std::min(values.voteSkip, 1.0);
    values.noRepeat =
        std::clamp(values.noRepeat, PartyRuleValues::kNoRepeatOff, PartyRuleValues::kMaxNoRepeat);
    // The comparison comes after clamping, so a value that clamps to the current one emits
    // nothing.
    if (values == values_)
        return;
    values_ = values;
    emit changed();
}

int PartyRules::VotesNeeded(int members) const {
    if (!values_.voteSkipOn())
        return 0;
    // A hair below the product, so 0.7 x 10 needs 7, not 8.
    const int share = static_cast<int>(std::ceil(values_.voteSkip * members - 1e-9));
    // At least two votes are always needed; a share of 0.3 with 2 members gives 1, which is raised
    // to 2.
    return std::max(2, share);
}

}  // namespace vinylo::server
