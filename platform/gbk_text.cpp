#include "platform/gbk_text.h"

#include "protocol/gbk.h"

namespace vinylo::platform {
namespace {

// Length of the character that starts at gbk[at]. The conversion writes
// GB18030, so a character outside GBK takes four bytes (lead, digit, lead,
// digit); every GBK character takes one or two.
size_t CharacterLength(std::string_view gbk, size_t at) {
    const auto lead = static_cast<unsigned char>(gbk[at]);
    if (lead < 0x81 || lead > 0xFE || at + 1 >= gbk.size()) {
        return 1;
    }
    const auto second = static_cast<unsigned char>(gbk[at + 1]);
    return (second >= 0x30 && second <= 0x39) ? 4 : 2;
}

}  // namespace

QString FromGbk(std::string_view gbk) {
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
    size_t end = 0;
    while (end < gbk.size()) {
        const size_t next = end + CharacterLength(gbk, end);
        if (next > maxBytes) {
            break;
        }
        end = next;
    }
    return FromGbk(std::string_view(gbk).substr(0, end));
}

}  // namespace vinylo::platform
