/*
 * Holds the fixed user-facing strings for connecting, server notices, send errors and the avatar
 * window as UTF-16 arrays, together with the balloon display time.
 */
#pragma once

// The client's own fixed texts, shown to the user exactly as they stand.
namespace vinylo::client::texts {

// Connecting to the server.
inline constexpr char16_t kConnect[] = u"连接服务端";
inline constexpr char16_t kConnected[] = u"已连接";
inline constexpr char16_t kConnectedNotice[] = u"连接服务端成功！";
inline constexpr char16_t kConnectFailed[] = u"连接失败，请检查IP配置";
inline constexpr char16_t kConnectFailedCaption[] = u"连接失败！";

// Notices the server's messages bring.
inline constexpr char16_t kMutedNotice[] = u"你被禁言了！";
inline constexpr char16_t kUnmutedNotice[] = u"你被解封了！";
inline constexpr char16_t kCoverSender[] = u"系统机器人";
inline constexpr char16_t kQueueLowTitle[] = u"歌曲剩余不足！";
// The count of three is part of the fixed text; nothing fills it in.
inline constexpr char16_t kQueueLowBalloon[] = u"当前点歌目录歌曲只剩3首，请尽快点歌";
inline constexpr char16_t kSongNoticeTitle[] = u"播放歌曲通知！";
// Balloon display time in milliseconds: 5000 is five seconds.
inline constexpr int kBalloonMs = 5000;

// Sending.
inline constexpr char16_t kSendFailed[] = u"发送失败！";
inline constexpr char16_t kCutSongFailed[] = u"切歌失败！";
inline constexpr char16_t kErrorCaption[] = u"错误！";
// The description and its patterns are joined by a bar and the patterns by semicolons, a layout
// unlike Qt's own file-dialog filter format.
inline constexpr char16_t kPictureFilter[] =
    u"图片文件(*.jpg;*.bmp;*.png;*.gif)|*.jpg;*.bmp;*.png;*.gif";

// The avatar window.
inline constexpr char16_t kAvatarWindowCaption[] = u"个人头像修改";
inline constexpr char16_t kChangeAvatar[] = u"修改头像";
inline constexpr char16_t kAvatarChanged[] = u"修改头像成功！";
inline constexpr char16_t kAvatarGalleryLink[] = u"推荐网站>>";
inline constexpr char16_t kAvatarAddressExample[] =
    u"例：https://img2.woyaogexing.com/2023/06/01/xxx.jpg";
inline constexpr char16_t kAvatarAddressHint[] =
    u"百度搜索“头像”或其它---打开图片所在页面---右键复制图片地址";

}  // namespace vinylo::client::texts
