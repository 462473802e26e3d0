/*
 * Holds the picker's emoticon entries as one constant table in picker order, and turns an index
 * into an image path or a full address. Both lookups check the range first and give empty text
 * outside 0 to 24, so no caller can read past the table.
 */
#include "ui/emoticon_table.h"

#include "protocol/catalog_api.h"

namespace vinylo::ui {

const std::array<EmoticonEntry, kEmoticonCount>& EmoticonTable() {
    // Built once as a constexpr static, so the returned reference stays valid for the whole
    // program.
    static constexpr std::array<EmoticonEntry, kEmoticonCount> table{{
        {"a1", "doge02", "org"},
        {"7b", "miaomiao", "thumb"},
        {"22", "erha", "org"},
        {"62", "tanshou", "org"},
        {"01", "chigua", "thumb"},
        {"83", "kuxiao", "thumb"},
        {"4d", "huaixiao", "org"},
        {"4a", "xiaoku", "thumb"},
        {"fa", "chanzui", "thumb"},
        {"fd", "baibai", "thumb"},
        {"c1", "youhengheng", "thumb"},
        {"87", "zhouma", "thumb"},
        {"ae", "ding", "org"},
        {"e3", "weixioa02", "org"},
        {"71", "touxiao", "org"},
        {"3e", "tianping", "thumb"},
        {"2c", "qinqin", "thumb"},
        {"1e", "taikaixin", "org"},
        {"9d", "huaxin", "org"},
        {"aa", "bingbujiandan", "thumb"},
        {"7c", "heng", "thumb"},
        {"9a", "wabi", "thumb"},
        {"b0", "xu", "org"},
        {"9e", "yinxian", "org"},
        {"2d", "xiaoerbuyu", "org"},
    }};
    return table;
}

std::string EmoticonPath(int index) {
    if (index < 0 || index >= kEmoticonCount)
        return {};
    const EmoticonEntry& e = EmoticonTable()[static_cast<std::size_t>(index)];
    return protocol::catalog_api::EmoticonPath(e.dir, e.name, e.variant);
}

std::string EmoticonAddress(int index, std::string_view host) {
    if (index < 0 || index >= kEmoticonCount)
        return {};
    // Host and path are simply joined; nothing is inserted or trimmed between them.
    return std::string(host) + EmoticonPath(index);
}

}  // namespace vinylo::ui
