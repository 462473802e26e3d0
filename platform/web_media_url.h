#pragma once

#include <QString>

namespace vinylo::platform {

// A song's play URL as the media engine may be given it.
struct WebMediaUrl {
    // The URL with what a URL cannot hold percent-encoded (blanks, braces,
    // quotes, a "%" that starts no escape, characters beyond ASCII); empty
    // when refused.
    QString engineUrl;
    // Why it is refused, in words for the log and the requester; empty when
    // it may be played.
    QString refusal;
};

// Only http and https with a host, the text starting with the scheme, no
// control characters: every other scheme the engine understands (file://, a
// bare path, /dev/..., edl://, av://...) would let whoever sent the URL make
// this machine read its own files or devices. Within that, URLs are read as
// people and web pages write them, not refused for a blank or a brace.
WebMediaUrl CheckWebMediaUrl(const QString& url);

// Whether the engine may be given `url` (CheckWebMediaUrl accepts it).
bool IsWebMediaUrl(const QString& url);

}  // namespace vinylo::platform
