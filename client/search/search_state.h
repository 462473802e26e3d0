#pragma once

#include <QString>
#include <array>

namespace vinylo::client {

// One music source of the picker: the label shown and the type value sent.
struct MusicSource {
    const char16_t* label;
    const char* type;
};

// The picker's items, in their order.
inline constexpr std::array<MusicSource, 5> kMusicSources = {{
    {u"QQ音乐", "qq"},
    {u"酷狗音乐", "kugou"},
    {u"酷我音乐", "kuwo"},
    {u"百度音乐", "baidu"},
    {u"网易云音乐", "netease"},
}};

// Where the search stands: the page of the last request (1 at start and
// after every new search, one more for each load-more) and the type value
// of the chosen music source. Lives as long as the client; never stored.
class SearchState {
public:
    int page() const { return page_; }
    void StartNewSearch() { page_ = 1; }
    void NextPage();
    void PreviousPage();

    const QString& source() const { return source_; }
    // The type value of picker item `index`; an index out of range changes
    // nothing.
    void ChooseSource(int index);

private:
    int page_ = 1;
    QString source_ = QStringLiteral("qq");
};

}  // namespace vinylo::client
