#pragma once

// The fixed texts of the song search and the song requests, shown exactly as
// they stand.
namespace vinylo::client::texts {

inline constexpr char16_t kSearchBoxStart[] = u"搜索";
inline constexpr char16_t kEmptySearchWords[] = u"歌曲名称不能为空！";
inline constexpr char16_t kNothingFound[] = u"没找到";
inline constexpr char16_t kLoading[] = u"加载中...";
inline constexpr char16_t kLoadMore[] = u"加载更多";
inline constexpr char16_t kPleaseWait[] = u"请稍等...";
// "查询成功" + count + "条数据".
inline constexpr char16_t kFoundBefore[] = u"查询成功";
inline constexpr char16_t kFoundAfter[] = u"条数据";

// "点播歌曲《" + title + "》成功！".
inline constexpr char16_t kRequestedBefore[] = u"点播歌曲《";
inline constexpr char16_t kRequestedAfter[] = u"》成功！";
inline constexpr char16_t kRequestFailed[] = u"点播失败！";
inline constexpr char16_t kRequestedPageHint[] = u"双击已点歌曲目录可点歌！";

}  // namespace vinylo::client::texts
