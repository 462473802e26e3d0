/*
 * Converts between QString and GBK bytes by passing through UTF-8, with the byte work left to the
 * protocol's GBK routines; both cutting helpers keep every cut on a character boundary.
 */
#include "platform/gbk_text.h"

#include <algorithm>

#include "protocol/gbk.h"

namespace vinylo::platform {

QString FromGbk(std::string_view gbk) {
    // Only the bytes before the first zero are converted, so "ab\0cd" gives "ab".
    const std::string utf8 = protocol::GbkToUtf8(protocol::TextUpToZero(gbk));
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString FromGbk(const QByteArray& gbk) {
    return FromGbk(std::string_view(gbk.constData(), static_cast<size_t>(gbk.size())));
}

std::string ToGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return protocol::Utf8ToGbk(
        std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QByteArray ToGbkBytes(const QString& text) {
    const std::string gbk = ToGbk(text);
    return QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size()));
}

QString CutToGbkBytes(const QString& text, size_t maxBytes) {
    const std::string gbk = ToGbk(text);
    return FromGbk(protocol::CutGbk(gbk, maxBytes));
}

QString CutToUnits(const QString& text, qsizetype maxUnits) {
    if (text.size() <= maxUnits)
        return text;
    qsizetype end = std::max<qsizetype>(maxUnits, 0);
    // For example, maxUnits 3 on "ab" followed by an emoji (four units): unit 2 is a high
    // surrogate, so only "ab" is kept. A negative maxUnits counts as zero.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

}  // namespace vinylo::platform
